/*
 * Keeps one texture per image and hands out the same object on later requests. addImage resolves
 * the name to a full path, looks in textures_, then takes the size from a registered entry or else
 * from the image file's header. Entries in registry_ let a name succeed with a given size or fail
 * on purpose, without its file being read. The cache owns one reference to each texture until a
 * remove call or the director's reset hook releases it.
 */
#include "eng/TextureCache.h"

#include <cstdio>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/ImageHeader.h"
#include "eng/Log.h"

namespace eng {

TextureCache* TextureCache::getInstance() {
    static TextureCache* cache = [] {
        auto* c = new TextureCache;
        Director::addResetHook([c] { c->reset(); });
        return c;
    }();
    return cache;
}

std::string TextureCache::keyFor(const std::string& name) const {
    std::string full = FileUtils::getInstance()->fullPathForFilename(name);
    return full.empty() ? name : full;
}

// The name as the caller wrote it wins over its full path, so an entry can be registered under
// either.
const TextureCache::Entry* TextureCache::registered(const std::string& name, const std::string& full) const {
    if (auto it = registry_.find(name); it != registry_.end()) return &it->second;
    if (!full.empty())
        if (auto it = registry_.find(full); it != registry_.end()) return &it->second;
    return nullptr;
}

Texture2D* TextureCache::addImage(const std::string& name) {
    if (name.empty()) {
        log("TextureCache: empty image name");
        return nullptr;
    }
    std::string full = FileUtils::getInstance()->fullPathForFilename(name);
    // Keyed by full path when there is one, so different names for the same file share a texture.
    // A registered name with no file is keyed by the name itself.
    std::string key = full.empty() ? name : full;
    // Checked before the registry, so registering a size or failure for an image already cached
    // has no effect until its texture is removed.
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;

    uint32_t w = 0, h = 0;
    if (const Entry* e = registered(name, full)) {
        if (e->fails) {
            log("TextureCache: cannot load image '%s'", name.c_str());
            return nullptr;
        }
        w = e->width;
        h = e->height;
    } else {
        if (full.empty()) {
            log("TextureCache: image not found '%s'", name.c_str());
            return nullptr;
        }
        auto bytes = FileUtils::getInstance()->getDataFromFile(full);
        if (!bytes || !ImageHeader::readSize(bytes->data(), bytes->size(), w, h)) {
            log("TextureCache: cannot load image '%s'", name.c_str());
            return nullptr;
        }
    }
    auto* tex = new Texture2D(key, w, h);
    // The cache keeps the reference from new; the caller gets a pointer without one of its own.
    textures_[key] = tex;
    return tex;
}

Texture2D* TextureCache::getTextureForKey(const std::string& name) const {
    auto it = textures_.find(name);
    // The name is tried as given first, and resolved through FileUtils only when that misses.
    if (it == textures_.end()) it = textures_.find(keyFor(name));
    return it == textures_.end() ? nullptr : it->second;
}

// Finds the texture by pointer and releases it only if found, so a texture the cache doesn't hold
// is left alone.
void TextureCache::removeTexture(Texture2D* tex) {
    for (auto it = textures_.begin(); it != textures_.end(); ++it) {
        if (it->second == tex) {
            textures_.erase(it);
            tex->release();
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& name) {
    if (Texture2D* t = getTextureForKey(name)) removeTexture(t);
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 means that the cache's own reference is the last one.
        if (it->second->getReferenceCount() == 1) {
            Texture2D* t = it->second;
            // erase returns the next position, which keeps the loop valid after the entry is gone.
            it = textures_.erase(it);
            t->release();
        } else {
            ++it;
        }
    }
}

void TextureCache::removeAllTextures() {
    // Moved out first, so the member map is already empty while textures are being released.
    auto old = std::move(textures_);
    textures_.clear();
    for (auto& [k, t] : old) t->release();
}

std::vector<std::string> TextureCache::getCachedTextureKeys() const {
    std::vector<std::string> keys;
    for (const auto& [k, t] : textures_) keys.push_back(k);
    return keys;
}

std::string TextureCache::getCachedTextureInfo() const {
    std::string out;
    // Room enough for three ten-digit numbers, 41 characters in all; the key is appended
    // separately, so a long path isn't cut.
    char line[64];
    for (const auto& [k, t] : textures_) {
        std::snprintf(line, sizeof line, " %u x %u refs=%u\n", t->getPixelsWide(), t->getPixelsHigh(),
                      t->getReferenceCount());
        out += k;
        out += line;
    }
    return out;
}

void TextureCache::registerImage(const std::string& name, uint32_t width, uint32_t height) {
    registry_[name] = Entry{width, height, false};
}

void TextureCache::registerFailure(const std::string& name) { registry_[name] = Entry{0, 0, true}; }

void TextureCache::reset() {
    removeAllTextures();
    registry_.clear();
}

} // namespace eng
