#pragma once
// The registry of frame animations: loads each sprite sheet and XML description once and
// keeps every described animation under its name.
//
// Files of an animation X: "animation/X.png" (the sheet's texture), "animation/X.plist"
// (its frame list) and "animation/X.xml" (the description).
#include <cstddef>
#include <string>
#include <vector>

#include "Util/AnimationRoleData.h"
#include "eng/Ref.h"
#include "eng/RefMap.h"

class AnimationUtilManager : public eng::Ref {
public:
    using RoleMap = eng::RefMap<AnimationRoleData>;

    static constexpr const char* kTextureFormat = "animation/%s.png";
    static constexpr const char* kFrameListFormat = "animation/%s.plist";
    static constexpr const char* kDescriptionFormat = "animation/%s.xml";

    // Made on the first call; kept until the engine is reset.
    static AnimationUtilManager* sharedAnimationUtilManager();

    // Only the first call per description path loads anything: the sheet's frames into
    // the sprite-frame cache, then the description.
    void addAnimationFileInfo(const std::string& texturePath, const std::string& frameListPath,
                              const std::string& descriptionPath);
    // A missing or unreadable file loads nothing.
    void addDataFromXML(const std::string& descriptionPath);
    // Parses a description of `length` bytes (no terminating zero needed) and registers it.
    void addDataFromCache(const char* text, size_t length);
    void addDataFromCache(const std::string& text) { addDataFromCache(text.data(), text.size()); }

    // Replaces (and releases) a record of the same name.
    void addAnimationRoleData(const std::string& name, AnimationRoleData* data) { roles_.setObject(data, name); }
    AnimationRoleData* getAnimationRoleData(const std::string& name) const { return roles_.objectForKey(name); }
    const RoleMap& getAnimationRoles() const { return roles_; }
    // Description paths loaded so far, in loading order.
    const std::vector<std::string>& getConfigFileList() const { return s_arrConfigFileList; }

    // Forgets every record and every loaded path, so the next addAnimationFileInfo loads again.
    void removeAll();

    ~AnimationUtilManager() override;

private:
    AnimationUtilManager() = default;
    static void destroy();

    static AnimationUtilManager* instance_;
    RoleMap roles_;
    std::vector<std::string> s_arrConfigFileList;
};
