/*
 * Turns sprite sheet property lists into named frames that share a texture. Each file overload
 * skips a sheet already in loaded_, parses it, settles on a texture and passes both to addFrames,
 * which decodes each entry through readFrame and stores it with addSpriteFrame. The cache holds
 * one reference per name in frames_, so a frame with aliases is retained several times. owner_
 * records which sheet supplied a name, and removeSpriteFramesFromFile uses it to drop just the
 * names that still belong to that sheet.
 */
#include "eng/SpriteFrameCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/PlistReader.h"
#include "eng/TextureCache.h"

namespace eng {
namespace {

// Reads exactly n numbers out of a text such as "{{1,2},{3,4}}".
bool numbers(const std::string& text, float* out, int n) {
    // Braces, commas, spaces and tabs all count as plain separators, so nesting isn't checked:
    // "{{1,2},{3,4}}" with n = 4 gives 1, 2, 3, 4.
    int got = 0;
    const char* p = text.c_str();
    while (*p) {
        char c = *p;
        if (c == '{' || c == '}' || c == ',' || c == ' ' || c == '\t') { ++p; continue; }
        char* end = nullptr;
        float v = std::strtof(p, &end);
        // Testing got == n before the store keeps a text with too many numbers from writing past
        // out. Text that isn't a number, infinities and NaN are refused here too; too few numbers
        // fail at the final return.
        if (end == p || !std::isfinite(v) || got == n) return false;
        out[got++] = v;
        p = end;
    }
    return got == n;
}

bool readRect(const Value& v, Rect& r) {
    float f[4];
    if (!numbers(v.asString(), f, 4)) return false;
    // Assigned only after all four numbers have parsed, so on failure the caller's rect keeps its
    // old value. readVec and readSize work the same way.
    r = Rect(f[0], f[1], f[2], f[3]);
    return true;
}
bool readVec(const Value& v, Vec2& p) {
    float f[2];
    if (!numbers(v.asString(), f, 2)) return false;
    p = Vec2(f[0], f[1]);
    return true;
}
bool readSize(const Value& v, Size& s) {
    float f[2];
    if (!numbers(v.asString(), f, 2)) return false;
    s = Size(f[0], f[1]);
    return true;
}
const Value* find(const ValueMap& m, const char* key) {
    auto it = m.find(key);
    return it == m.end() ? nullptr : &it->second;
}

struct FrameData {
    Rect rect;
    bool rotated = false;
    Vec2 offset;
    Size original;
    std::vector<std::string> aliases;
};

// Fills f from one frame entry using the key names of the given sheet format. Only the rectangle
// is required; a missing offset, size or rotation keeps its default. An optional key that is
// present but can't be parsed still fails the whole frame, as does an unknown format.
bool readFrame(const ValueMap& d, int format, FrameData& f) {
    switch (format) {
    case 0: {
        const char* keys[] = {"x", "y", "width", "height"};
        for (const char* k : keys)
            if (!find(d, k)) return false;
        f.rect = Rect(find(d, "x")->asFloat(), find(d, "y")->asFloat(), find(d, "width")->asFloat(),
                      find(d, "height")->asFloat());
        f.offset = Vec2(find(d, "offsetX") ? find(d, "offsetX")->asFloat() : 0,
                        find(d, "offsetY") ? find(d, "offsetY")->asFloat() : 0);
        // A missing original size becomes 0, which addFrames later replaces with the rectangle's
        // own size. The sign is dropped, so -64 reads as 64.
        f.original = Size(find(d, "originalWidth") ? std::fabs(find(d, "originalWidth")->asFloat()) : 0,
                          find(d, "originalHeight") ? std::fabs(find(d, "originalHeight")->asFloat()) : 0);
        return true;
    }
    case 1:
    case 2: {
        const Value* frame = find(d, "frame");
        if (!frame || !readRect(*frame, f.rect)) return false;
        if (const Value* o = find(d, "offset"); o && !readVec(*o, f.offset)) return false;
        if (const Value* s = find(d, "sourceSize"); s && !readSize(*s, f.original)) return false;
        // Rotation is read for format 2 only; a format 1 frame stays upright even if the key is
        // there.
        if (format == 2)
            if (const Value* r = find(d, "rotated")) f.rotated = r->asBool();
        return true;
    }
    case 3: {
        const Value* rect = find(d, "textureRect");
        if (!rect || !readRect(*rect, f.rect)) return false;
        if (const Value* o = find(d, "spriteOffset"); o && !readVec(*o, f.offset)) return false;
        if (const Value* s = find(d, "spriteSourceSize"); s && !readSize(*s, f.original)) return false;
        if (const Value* r = find(d, "textureRotated")) f.rotated = r->asBool();
        if (const Value* a = find(d, "aliases"))
            for (const Value& alias : a->asValueVector()) f.aliases.push_back(alias.asString());
        return true;
    }
    default:
        return false;
    }
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

} // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    // Built once, on first use. The reset hook empties this object instead of deleting it, so the
    // pointer stays good across a director reset.
    static SpriteFrameCache* cache = [] {
        auto* c = new SpriteFrameCache;
        Director::addResetHook([c] { c->removeSpriteFrames(); });
        return c;
    }();
    return cache;
}

size_t SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    if (isSpriteFramesWithFileLoaded(plist)) return 0;
    ValueMap sheet = PlistReader::getValueMapFromFile(plist);
    if (sheet.empty()) return 0;
    std::string texture;
    if (const Value* meta = find(sheet, "metadata")) {
        const ValueMap& m = meta->asValueMap();
        if (const Value* t = find(m, "textureFileName")) texture = t->asString();
        else if (const Value* rt = find(m, "realTextureFileName")) texture = rt->asString();
    }
    if (!texture.empty()) {
        // The name in the metadata is relative to the sheet: "ui/a.plist" naming "b.png" loads
        // "ui/b.png".
        texture = directoryOf(plist) + texture;
    } else {
        size_t dot = plist.rfind('.');
        size_t slash = plist.rfind('/');
        // Without metadata the sheet's extension is swapped for .png: "ui/a.plist" gives
        // "ui/a.png". A dot before the last slash belongs to a directory, so "v1.2/sheet" becomes
        // "v1.2/sheet.png".
        texture = (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? plist : plist.substr(0, dot)) +
                  ".png";
    }
    return addFrames(plist, sheet, TextureCache::getInstance()->addImage(texture));
}

size_t SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& texturePath) {
    if (isSpriteFramesWithFileLoaded(plist)) return 0;
    ValueMap sheet = PlistReader::getValueMapFromFile(plist);
    if (sheet.empty()) return 0;
    return addFrames(plist, sheet, TextureCache::getInstance()->addImage(texturePath));
}

size_t SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    if (isSpriteFramesWithFileLoaded(plist)) return 0;
    ValueMap sheet = PlistReader::getValueMapFromFile(plist);
    if (sheet.empty()) return 0;
    return addFrames(plist, sheet, texture);
}

// Returns the number of frame entries stored, not counting aliases. A null texture or a missing
// frames dictionary returns before the sheet is marked as loaded, so a later call can try again.
size_t SpriteFrameCache::addFrames(const std::string& plist, const ValueMap& sheet, Texture2D* texture) {
    if (!texture) return 0;  // the texture cache has said why
    const Value* framesValue = find(sheet, "frames");
    if (!framesValue || framesValue->getType() != Value::Type::Map) {
        log("SpriteFrameCache: sheet '%s' has no frames dictionary", plist.c_str());
        return 0;
    }
    int format = -1;
    if (const Value* meta = find(sheet, "metadata"))
        if (const Value* f = find(meta->asValueMap(), "format")) format = f->asInt();
    const float texW = float(texture->getPixelsWide()), texH = float(texture->getPixelsHigh());

    // Marked before the frames are read, so a sheet with bad entries still counts as loaded and
    // its good frames can be removed by file.
    loaded_.insert(plist);
    size_t added = 0;
    for (const auto& [name, v] : framesValue->asValueMap()) {
        const ValueMap& d = v.asValueMap();
        int fmt = format;
        // With no format in the metadata, each frame is judged by its own keys: "x" means 0,
        // "textureRect" means 3, anything else is tried as 2.
        if (fmt < 0) fmt = find(d, "x") ? 0 : find(d, "textureRect") ? 3 : 2;
        FrameData f;
        if (!readFrame(d, fmt, f)) {
            log("SpriteFrameCache: frame '%s' of '%s' is malformed", name.c_str(), plist.c_str());
            continue;
        }
        // Stored turned: the picture's width runs down the texture.
        float storedW = f.rotated ? f.rect.size.height : f.rect.size.width;
        // A rotated frame swaps its sides for the bounds test. A 30 x 50 frame at x = 90 in a
        // texture 128 wide ends at 120 when upright, but at 140 when rotated, and is then
        // rejected.
        float storedH = f.rotated ? f.rect.size.width : f.rect.size.height;
        if (f.rect.origin.x < 0 || f.rect.origin.y < 0 || f.rect.size.width < 0 || f.rect.size.height < 0 ||
            f.rect.origin.x + storedW > texW || f.rect.origin.y + storedH > texH) {
            log("SpriteFrameCache: frame '%s' of '%s' lies outside its texture", name.c_str(), plist.c_str());
            continue;
        }
        if (f.original.width <= 0 || f.original.height <= 0) f.original = f.rect.size;
        auto* frame = new SpriteFrame(texture, f.rect, f.rotated, f.offset, f.original);
        addSpriteFrame(frame, name);
        // Must follow addSpriteFrame, which erases the owner of the name. If another sheet had the
        // name before, it now belongs to this one, and removing the earlier sheet leaves the frame
        // alone.
        owner_[name] = plist;
        for (const std::string& alias : f.aliases) {
            if (alias.empty()) continue;
            addSpriteFrame(frame, alias);
            owner_[alias] = plist;
        }
        // Drops the reference from new; what remains is one reference for each name stored.
        frame->release();
        ++added;
    }
    return added;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old entry is released, so adding the same frame again under its present
    // name can't destroy it.
    frame->retain();
    // The first name sticks: a frame stored under aliases keeps reporting its main name.
    if (frame->getName().empty()) frame->setName(name);
    // A frame added directly belongs to no sheet, so unloading the sheet that once supplied this
    // name won't remove it.
    owner_.erase(name);
    auto [it, inserted] = frames_.try_emplace(name, frame);
    if (!inserted) {
        SpriteFrame* old = it->second;
        it->second = frame;
        old->release();
    }
}

// Gives null for an unknown name. The frame isn't retained for the caller, and removing it from
// the cache may free it.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    return it == frames_.end() ? nullptr : it->second;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = frames_.find(name);
    if (it == frames_.end()) return;
    SpriteFrame* old = it->second;
    frames_.erase(it);
    owner_.erase(name);
    old->release();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    if (loaded_.erase(plist) == 0) return;
    // Names are collected first because removeSpriteFrameByName erases from owner_, which would
    // upset the loop over it.
    std::vector<std::string> names;
    for (const auto& [name, sheet] : owner_)
        if (sheet == plist) names.push_back(name);
    for (const std::string& name : names) removeSpriteFrameByName(name);
}

void SpriteFrameCache::removeSpriteFrames() {
    // The map is emptied before any release, so code that runs while a frame is destroyed finds an
    // empty cache and not a half-released one.
    auto old = std::move(frames_);
    frames_.clear();
    loaded_.clear();
    owner_.clear();
    for (auto& [k, f] : old) f->release();
}

std::vector<std::string> SpriteFrameCache::getFrameNames() const {
    std::vector<std::string> names;
    for (const auto& [k, f] : frames_) names.push_back(k);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace eng
