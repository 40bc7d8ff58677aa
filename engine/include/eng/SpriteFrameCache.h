#pragma once
// Sprite frames by name, fed from sprite-sheet property lists (engine/doc/rendering.md
// gives the format). The cache holds one reference on each frame.
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "eng/SpriteFrame.h"
#include "eng/Value.h"

namespace eng {

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();

    // The texture named in the sheet's metadata (beside the sheet), else the sheet's
    // path with ".png" for its extension. A sheet already loaded is not read again.
    // Returns the number of frames added; a missing sheet or texture adds none and logs.
    size_t addSpriteFramesWithFile(const std::string& plist);
    size_t addSpriteFramesWithFile(const std::string& plist, const std::string& texturePath);
    size_t addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // A later frame of the same name replaces an earlier one.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null when missing (a query, not an error: no log line).
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    void removeSpriteFrameByName(const std::string& name);
    // Removes the frames that this sheet added and that no later sheet replaced.
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrames();
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const { return loaded_.count(plist) != 0; }
    size_t getFrameCount() const { return frames_.size(); }
    std::vector<std::string> getFrameNames() const;

private:
    SpriteFrameCache() = default;
    size_t addFrames(const std::string& plist, const ValueMap& sheet, Texture2D* texture);

    std::unordered_map<std::string, SpriteFrame*> frames_;
    std::set<std::string> loaded_;
    std::unordered_map<std::string, std::string> owner_;  // frame name -> the sheet that added it
};

} // namespace eng
