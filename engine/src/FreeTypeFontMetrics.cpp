/*
 * Measures text with FreeType and falls back to the headless formula when a size, code point or
 * font cannot be measured. A font name goes through FontTable to a file, then to an open Face, and
 * the face's own caches hold advances and line heights by size. Faces stay open until the object
 * is destroyed, while the name cache is dropped when the font table, search paths or resource root
 * change.
 */
#include "eng/FreeTypeFontMetrics.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include "eng/FileUtils.h"
#include "eng/FontTable.h"
#include "eng/HeadlessFontMetrics.h"
#include "eng/Log.h"

namespace eng {
namespace {
constexpr float kMaxSize = FontMetrics::kMaxFontSize;
// A hostile text can name every code point; past this many the cache starts over.
constexpr size_t kMaxCachedAdvances = 1 << 16;
constexpr size_t kMaxCachedNames = 1024;

struct Face {
    FT_Face face = nullptr;  // null: the file could not be opened
    // The size last selected in the face; 0 means none yet, as valid sizes quantize above 0.
    FT_F26Dot6 currentSize = 0;
    std::unordered_map<uint64_t, float> advances;
    std::unordered_map<FT_F26Dot6, float> lineHeights;
};
} // namespace

// Owns the library and the faces. byName borrows pointers into faces, which stay valid because
// unordered_map does not move its elements when it grows and no face is erased.
struct FreeTypeFontMetrics::Impl {
    FT_Library library = nullptr;
    std::unordered_map<std::string, Face> faces;  // by "path#index"
    HeadlessFontMetrics formula;

    ~Impl() {
        // Faces go first: closing the library frees the faces it still has, and FT_Done_Face would
        // then touch freed memory.
        for (auto& [key, f] : faces)
            if (f.face) FT_Done_Face(f.face);
        if (library) FT_Done_FreeType(library);
    }

    Face* open(const FontFile& file) {
        std::string key = file.path + "#" + std::to_string(file.faceIndex);
        // A failed open leaves its entry with a null face, so the same file is neither tried nor
        // logged again.
        auto [it, fresh] = faces.try_emplace(key);
        if (fresh && FT_New_Face(library, file.path.c_str(), file.faceIndex, &it->second.face) != 0) {
            it->second.face = nullptr;
            log("FreeTypeFontMetrics: cannot open font %s (face %ld)", file.path.c_str(), file.faceIndex);
        }
        return it->second.face ? &it->second : nullptr;
    }

    // Resolving a name looks for files, which is too slow for every character, so
    // the answer is kept until the font table or the search paths change.
    std::unordered_map<std::string, Face*> byName;
    uint64_t tableSeen = 0;
    std::vector<std::string> pathsSeen;
    std::string rootSeen;

    // Returns the face for a name, the default font's face if that one does not open, or null if
    // neither does. A null answer is cached as well.
    Face* faceFor(const std::string& font) {
        const FontTable& table = FontTable::getInstance();
        FileUtils* fu = FileUtils::getInstance();
        if (table.generation() != tableSeen || fu->getSearchPaths() != pathsSeen || fu->getResourceRoot() != rootSeen) {
            byName.clear();
            tableSeen = table.generation();
            pathsSeen = fu->getSearchPaths();
            rootSeen = fu->getResourceRoot();
        }
        if (auto it = byName.find(font); it != byName.end()) return it->second;
        Face* f = open(table.resolve(font));
        if (!f) f = open(table.getDefault());
        // Drops just the borrowed pointers; the faces stay open.
        if (byName.size() >= kMaxCachedNames) byName.clear();
        byName.emplace(font, f);
        return f;
    }

    // Size in 26.6 points at 72 dpi (one point is one pixel), or 0 when out of range.
    static FT_F26Dot6 quantize(float size) {
        if (!std::isfinite(size) || size <= 0 || size > kMaxSize) return 0;
        // Size 12.5 becomes 800. A tiny size such as 0.005 rounds to 0 and so counts as out of
        // range too.
        return static_cast<FT_F26Dot6>(std::lround(size * 64));
    }

    static bool select(Face& f, FT_F26Dot6 q) {
        if (f.currentSize == q) return true;
        if (FT_Set_Char_Size(f.face, 0, q, 72, 72) != 0) return false;
        // Noted after success, so a failed change is tried again next time.
        f.currentSize = q;
        return true;
    }
};

std::unique_ptr<FreeTypeFontMetrics> FreeTypeFontMetrics::create() {
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        // Nulled so that the Impl destructor does not close a library that never started.
        impl->library = nullptr;
        log("FreeTypeFontMetrics: FreeType could not start");
        return nullptr;
    }
    return std::unique_ptr<FreeTypeFontMetrics>(new FreeTypeFontMetrics(std::move(impl)));
}

FreeTypeFontMetrics::FreeTypeFontMetrics(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FreeTypeFontMetrics::~FreeTypeFontMetrics() = default;

float FreeTypeFontMetrics::advance(const std::string& font, float size, char32_t cp) {
    FT_F26Dot6 q = Impl::quantize(size);
    if (q == 0 || cp > 0x10FFFF) return impl_->formula.advance(font, size, cp);
    Face* f = impl_->faceFor(font);
    if (!f) return impl_->formula.advance(font, size, cp);

    // Code points up to 0x10FFFF fit in the low 21 bits, so size and code point cannot overlap in
    // the key.
    uint64_t key = (static_cast<uint64_t>(q) << 21) | cp;
    if (auto it = f->advances.find(key); it != f->advances.end()) return it->second;

    FT_Fixed adv = 0;
    // A code point the face lacks measures as the face's missing-glyph box (glyph 0).
    FT_UInt glyph = FT_Get_Char_Index(f->face, cp);
    // The size must be selected before the advance is read, because the face holds one size at a
    // time. Without hinting the width is not snapped to whole pixels.
    if (!Impl::select(*f, q) || FT_Get_Advance(f->face, glyph, FT_LOAD_NO_HINTING, &adv) != 0)
        return impl_->formula.advance(font, size, cp);
    // Scaled advances come in 16.16 fixed point: 491520 is 7.5 pixels.
    float w = static_cast<float>(adv) / 65536.0f;
    if (f->advances.size() >= kMaxCachedAdvances) f->advances.clear();
    f->advances.emplace(key, w);
    return w;
}

float FreeTypeFontMetrics::lineHeight(const std::string& font, float size) {
    FT_F26Dot6 q = Impl::quantize(size);
    Face* f = q ? impl_->faceFor(font) : nullptr;
    if (!f) return impl_->formula.lineHeight(font, size);
    if (auto it = f->lineHeights.find(q); it != f->lineHeights.end()) return it->second;
    if (!Impl::select(*f, q)) return impl_->formula.lineHeight(font, size);
    // For a scalable face the height is worked out from font units, as the ready-made metric may
    // be rounded to whole pixels. A bitmap face has no such scale and uses that metric. Both are
    // 26.6, so 960 is 15 pixels.
    FT_Pos h = FT_IS_SCALABLE(f->face) ? FT_MulFix(f->face->height, f->face->size->metrics.y_scale)
                                       : f->face->size->metrics.height;
    float lh = static_cast<float>(h) / 64.0f;
    f->lineHeights.emplace(q, lh);
    return lh;
}

size_t FreeTypeFontMetrics::openFaceCount() const {
    size_t n = 0;
    // Entries of files that failed to open remain in the map and are left out.
    for (auto& [key, f] : impl_->faces) n += f.face != nullptr;
    return n;
}

} // namespace eng
