#pragma once
// Textures by path, loaded once. The cache holds one reference on each texture; sprites
// and sprite frames hold their own. removeUnusedTextures drops every texture that
// nothing but the cache holds any more.
//
// Sizes come from a registry that tests fill (registerImage) or else from the file's
// PNG/JPEG header. A missing or unreadable picture gives null and one log line.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eng/Texture2D.h"

namespace eng {

class TextureCache {
public:
    static TextureCache* getInstance();

    // The cached texture (owned by the cache), or null with one log line.
    Texture2D* addImage(const std::string& name);
    Texture2D* getTextureForKey(const std::string& name) const;
    void removeTexture(Texture2D* tex);
    void removeTextureForKey(const std::string& name);
    void removeUnusedTextures();
    void removeAllTextures();

    // Keys of the cached textures, sorted.
    std::vector<std::string> getCachedTextureKeys() const;
    size_t getTextureCount() const { return textures_.size(); }
    // One line per texture: "key w x h refs=N".
    std::string getCachedTextureInfo() const;

    // ---- registry (tests) ------------------------------------------------------------------
    // The picture of this name (as passed to addImage, or its full path) has this size,
    // whether or not a file exists.
    void registerImage(const std::string& name, uint32_t width, uint32_t height);
    // Loading this name fails as an unreadable picture does.
    void registerFailure(const std::string& name);
    void clearRegistry() { registry_.clear(); }

    // Everything dropped, registry included (the engine reset).
    void reset();

private:
    TextureCache() = default;
    struct Entry {
        uint32_t width = 0, height = 0;
        bool fails = false;
    };
    const Entry* registered(const std::string& name, const std::string& full) const;
    std::string keyFor(const std::string& name) const;

    std::map<std::string, Texture2D*> textures_;
    std::map<std::string, Entry> registry_;
};

} // namespace eng
