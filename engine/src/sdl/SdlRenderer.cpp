#include "eng/SdlRenderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "eng/Director.h"
#include "eng/FontMetrics.h"
#include "eng/FontTable.h"
#include "eng/IMEDispatcher.h"
#include "eng/Label.h"
#include "eng/Log.h"
#include "eng/ShaderProgram.h"
#include "eng/TextField.h"
#include "eng/TextureCache.h"
#include "eng/Utf8.h"
#include "eng/View.h"

namespace eng {
namespace {

// Rendered text lines are kept while they are drawn; one not drawn for this many
// frames is dropped, and so is everything past the cap (a chat scrolling by).
constexpr uint64_t kLineIdleFrames = 120;
constexpr size_t kMaxLines = 2048;
constexpr size_t kMaxFonts = 64;
// Larger text is rendered at this size and stretched: SDL_ttf gets slow and
// memory-hungry beyond it.
constexpr int kMaxPixelSize = 256;
// An outline wider than this (in rendered pixels) is drawn this wide: SDL_ttf's surface
// grows with the square of the width, and markup can ask for up to 2^31.
constexpr int kMaxOutlinePixels = 32;
// Distinct out-of-range requests logged before the log starts over.
constexpr size_t kMaxClampNotes = 64;
// How often pictures the engine's cache has dropped are looked for.
constexpr uint64_t kPictureSweepFrames = 60;

// A region of the frame in pixels as a list of disjoint rectangles; nullopt = unbounded.
using Region = std::optional<std::vector<SDL_Rect>>;

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
    SDL_Rect out{};
    if (!SDL_IntersectRect(&a, &b, &out)) return SDL_Rect{0, 0, 0, 0};
    return out;
}

Region intersect(const Region& a, const Region& b) {
    if (!a) return b;
    if (!b) return a;
    std::vector<SDL_Rect> out;
    for (const SDL_Rect& x : *a)
        for (const SDL_Rect& y : *b) {
            SDL_Rect r = intersect(x, y);
            if (r.w > 0 && r.h > 0) out.push_back(r);
        }
    return out;
}

// The cells of the grid the rectangles' edges make within the frame that some rectangle
// covers (covered) or that none does: disjoint either way, so no pixel is drawn twice.
std::vector<SDL_Rect> cells(const std::vector<SDL_Rect>& holes, int w, int h, bool covered) {
    std::vector<int> xs{0, w}, ys{0, h};
    for (const SDL_Rect& r : holes) {
        xs.push_back(std::clamp(r.x, 0, w));
        xs.push_back(std::clamp(r.x + r.w, 0, w));
        ys.push_back(std::clamp(r.y, 0, h));
        ys.push_back(std::clamp(r.y + r.h, 0, h));
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<SDL_Rect> out;
    for (size_t j = 0; j + 1 < ys.size(); ++j)
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            SDL_Rect cell{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            SDL_Point mid{cell.x + cell.w / 2, cell.y + cell.h / 2};
            bool in = std::any_of(holes.begin(), holes.end(),
                                  [&](const SDL_Rect& r) { return SDL_PointInRect(&mid, &r); });
            if (in == covered) out.push_back(cell);
        }
    return out;
}

SDL_Color toSdl(const Color4B& c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

struct Picture {
    SDL_Texture* texture = nullptr;  // null: could not be decoded (logged once)
    int w = 0, h = 0;
};

struct TextLine {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    uint64_t lastUsed = 0;
};

// What a text draw needs of its node, taken while the node is visited: the sorted
// queue runs later, when a command may already have removed the node.
struct TextJob {
    FontFile font;
    float size = 0;
    float lineHeight = 0;
    std::vector<Label::Line> lines;
    AffineTransform toWorld;
    int outline = 0;
    Color4B outlineColor;
    bool composing = false;  // the attached field: the composition follows its text
    bool placeholder = false;  // the lines are an empty field's placeholder
    float textWidth = 0;
};

float pixelsPerPoint(const AffineTransform& t, const View& v) {
    float det = std::fabs(t.a * t.d - t.b * t.c);
    return std::sqrt(det) * v.getScaleY();
}

} // namespace

struct SdlRenderer::Impl {
    SDL_Renderer* target = nullptr;
    std::unordered_map<std::string, Picture> pictures;      // by texture path
    std::unordered_map<std::string, Picture> greyPictures;  // by texture path
    std::unordered_map<std::string, TTF_Font*> fonts;       // by "path#index@pixels"
    std::unordered_map<std::string, TextLine> lines;
    std::unordered_map<const Node*, std::deque<TextJob>> textJobs;
    std::unordered_set<std::string> clampNotes;  // out-of-range sizes already logged
    std::string composition;
    uint64_t frame = 0;

    struct TexAttrib {
        int size = 0;
        unsigned type = 0;
        int stride = 0;
        const void* data = nullptr;
    } texAttrib;
    std::optional<std::array<SDL_FPoint, 4>> pendingUV;  // texture coordinates of a drawArrays quad

    ~Impl() { clear(); }

    void clear() {
        for (auto& [k, p] : pictures)
            if (p.texture) SDL_DestroyTexture(p.texture);
        for (auto& [k, p] : greyPictures)
            if (p.texture) SDL_DestroyTexture(p.texture);
        for (auto& [k, l] : lines) SDL_DestroyTexture(l.texture);
        for (auto& [k, f] : fonts) TTF_CloseFont(f);
        pictures.clear();
        greyPictures.clear();
        lines.clear();
        fonts.clear();
    }

    static const View& view() { return *Director::getInstance()->getView(); }

    SDL_FPoint toPixel(Vec2 p) const {
        const View& v = view();
        return SDL_FPoint{p.x * v.getScaleX(), v.getFrameSize().height - p.y * v.getScaleY()};
    }

    SDL_Rect toPixelRect(const Rect& r) const {
        SDL_FPoint a = toPixel({r.minX(), r.maxY()}), b = toPixel({r.maxX(), r.minY()});
        int x0 = static_cast<int>(std::floor(a.x)), y0 = static_cast<int>(std::floor(a.y));
        int x1 = static_cast<int>(std::ceil(b.x)), y1 = static_cast<int>(std::ceil(b.y));
        return SDL_Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }

    static Rect boundsOf(const std::vector<Vec2>& pts) {
        float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
        for (const Vec2& p : pts) {
            x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
        }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }

    // Where a draw may show: the scissor in force and every stencil around it.
    Region clipOf(const DrawRecord& r, const std::vector<StencilRecord>& stencils) const {
        Region region;
        if (r.scissorOn) region = std::vector<SDL_Rect>{toPixelRect(r.scissor)};
        const Size& f = view().getFrameSize();
        for (int i = r.stencil; i >= 0 && static_cast<size_t>(i) < stencils.size();
             i = stencils[static_cast<size_t>(i)].parent) {
            const StencilRecord& s = stencils[static_cast<size_t>(i)];
            std::vector<SDL_Rect> shapes;
            for (const auto& poly : s.shapes)
                if (!poly.empty()) shapes.push_back(toPixelRect(boundsOf(poly)));
            // Overlapping shapes would draw their common part twice.
            shapes = cells(shapes, static_cast<int>(f.width), static_cast<int>(f.height), !s.inverted);
            region = intersect(region, Region(std::move(shapes)));
        }
        return region;
    }

    void geometry(SDL_Texture* tex, const std::vector<SDL_Vertex>& v, const std::vector<int>& idx,
                  const Region& clip) {
        if (v.empty()) return;
        if (!clip) {
            SDL_RenderGeometry(target, tex, v.data(), static_cast<int>(v.size()), idx.data(),
                               static_cast<int>(idx.size()));
            return;
        }
        for (const SDL_Rect& c : *clip) {
            if (c.w <= 0 || c.h <= 0) continue;
            SDL_RenderSetClipRect(target, &c);
            SDL_RenderGeometry(target, tex, v.data(), static_cast<int>(v.size()), idx.data(),
                               static_cast<int>(idx.size()));
        }
        SDL_RenderSetClipRect(target, nullptr);
    }

    // A convex shape as a triangle fan (polygons of draw nodes, fills, quads).
    void fan(const std::vector<Vec2>& pts, const Color4B& c, const Region& clip) {
        if (pts.size() < 3) return;
        std::vector<SDL_Vertex> v;
        std::vector<int> idx;
        for (const Vec2& p : pts) v.push_back(SDL_Vertex{toPixel(p), toSdl(c), SDL_FPoint{0, 0}});
        for (int i = 1; i + 1 < static_cast<int>(pts.size()); ++i) idx.insert(idx.end(), {0, i, i + 1});
        geometry(nullptr, v, idx, clip);
    }

    void line(Vec2 a, Vec2 b, float width, const Color4B& c, const Region& clip) {
        Vec2 d = b - a;
        float len = std::sqrt(d.x * d.x + d.y * d.y);
        if (len <= 0) return;
        float half = std::max(width, 1.0f / view().getScaleX()) / 2;
        Vec2 n(-d.y / len * half, d.x / len * half);
        fan({a + n, b + n, b - n, a - n}, c, clip);
    }

    static std::vector<Vec2> cornersOf(const DrawRecord& r) {
        if (r.points.size() >= 3) return r.points;
        const Rect& b = r.worldRect;
        return {{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.maxX(), b.maxY()}, {b.minX(), b.maxY()}};
    }

    // ---- pictures ----------------------------------------------------------------------------

    Picture& picture(const std::string& path) {
        auto [it, fresh] = pictures.try_emplace(path);
        if (!fresh) return it->second;
        SDL_Surface* s = IMG_Load(path.c_str());
        if (!s) {
            log("SdlRenderer: cannot decode picture %s: %s", path.c_str(), IMG_GetError());
            return it->second;
        }
        it->second.texture = SDL_CreateTextureFromSurface(target, s);
        it->second.w = s->w;
        it->second.h = s->h;
        SDL_FreeSurface(s);
        if (!it->second.texture) log("SdlRenderer: cannot make a texture of %s: %s", path.c_str(), SDL_GetError());
        else SDL_SetTextureBlendMode(it->second.texture, SDL_BLENDMODE_BLEND);
        return it->second;
    }

    Picture& greyPicture(const std::string& path) {
        auto [it, fresh] = greyPictures.try_emplace(path);
        if (!fresh) return it->second;
        SDL_Surface* loaded = IMG_Load(path.c_str());
        SDL_Surface* s = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
        if (loaded) SDL_FreeSurface(loaded);
        if (!s) {
            log("SdlRenderer: cannot decode picture %s for grey: %s", path.c_str(), SDL_GetError());
            return it->second;
        }
        SDL_LockSurface(s);
        for (int y = 0; y < s->h; ++y) {
            auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(y) * s->pitch;
            for (int x = 0; x < s->w; ++x) {
                uint8_t* p = row + x * 4;
                // Rec. 601 luma, in integers.
                auto g = static_cast<uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
                p[0] = p[1] = p[2] = g;
            }
        }
        SDL_UnlockSurface(s);
        it->second.texture = SDL_CreateTextureFromSurface(target, s);
        it->second.w = s->w;
        it->second.h = s->h;
        SDL_FreeSurface(s);
        if (it->second.texture) SDL_SetTextureBlendMode(it->second.texture, SDL_BLENDMODE_BLEND);
        return it->second;
    }

    // Pictures whose texture the engine's cache no longer holds.
    void sweepPictures() {
        TextureCache* cache = TextureCache::getInstance();
        for (auto* map : {&pictures, &greyPictures})
            for (auto it = map->begin(); it != map->end();) {
                if (cache->getTextureForKey(it->first)) {
                    ++it;
                    continue;
                }
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                it = map->erase(it);
            }
    }

    // An upright quad (edges along the axes, mirrored or not) as a plain copy: the software
    // renderer's triangles lose precision over large pictures partly off the frame and
    // smear them, a copy does not.
    bool copyUpright(const DrawRecord& r, const Picture& p, const Region& clip) {
        const std::vector<Vec2>& q = r.points;  // bl, br, tr, tl
        if (!(q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[3].x && q[1].x == q[2].x)) return false;
        if (q[0].x == q[1].x || q[0].y == q[3].y) return true;  // nothing to draw
        SDL_FPoint a = toPixel(q[3]), b = toPixel(q[1]);  // tl and br as frame pixels
        int flip = SDL_FLIP_NONE;
        if ((a.x > b.x) != r.flipX) flip |= SDL_FLIP_HORIZONTAL;
        if ((a.y > b.y) != r.flipY) flip |= SDL_FLIP_VERTICAL;
        // Edges on whole pixels: the renderer rounds a copy's origin and its size apart, so two
        // pictures meeting at a fractional pixel (the slices of a nine-slice) would leave a
        // column between them; rounded edges shared by both meet exactly.
        const float x0 = std::round(std::min(a.x, b.x)), x1 = std::round(std::max(a.x, b.x));
        const float y0 = std::round(std::min(a.y, b.y)), y1 = std::round(std::max(a.y, b.y));
        SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
        const Rect& t = r.texRect;
        SDL_Rect src{static_cast<int>(std::lround(t.origin.x)), static_cast<int>(std::lround(t.origin.y)),
                     static_cast<int>(std::lround(t.size.width)), static_cast<int>(std::lround(t.size.height))};
        SDL_SetTextureColorMod(p.texture, r.color.r, r.color.g, r.color.b);
        SDL_SetTextureAlphaMod(p.texture, r.color.a);
        auto copy = [&] { SDL_RenderCopyExF(target, p.texture, &src, &dst, 0, nullptr, SDL_RendererFlip(flip)); };
        if (!clip) {
            copy();
        } else {
            for (const SDL_Rect& c : *clip) {
                if (c.w <= 0 || c.h <= 0) continue;
                SDL_RenderSetClipRect(target, &c);
                copy();
            }
            SDL_RenderSetClipRect(target, nullptr);
        }
        SDL_SetTextureColorMod(p.texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(p.texture, 255);
        return true;
    }

    void quad(const DrawRecord& r, const Region& clip) {
        if (r.what.empty() || r.points.size() != 4) {
            fan(cornersOf(r), r.color, clip);
            return;
        }
        Picture& p = r.program.empty() ? picture(r.what) : greyPicture(r.what);
        if (!p.texture || p.w <= 0 || p.h <= 0) return;
        if (!pendingUV && !r.rotated && copyUpright(r, p, clip)) return;
        std::array<SDL_FPoint, 4> uv;  // bl, br, tr, tl
        if (pendingUV) {
            uv = *pendingUV;
        } else {
            float tw = float(p.w), th = float(p.h);
            const Rect& t = r.texRect;
            float w = t.size.width, h = t.size.height;
            float left = t.origin.x / tw, top = t.origin.y / th;
            float right = (t.origin.x + (r.rotated ? h : w)) / tw, bottom = (t.origin.y + (r.rotated ? w : h)) / th;
            SDL_FPoint bl{left, bottom}, br{right, bottom}, tl{left, top}, tr{right, top};
            // Stored turned clockwise: the picture's left edge runs along the texture's top.
            if (r.rotated) { bl = {left, top}; br = {left, bottom}; tl = {right, top}; tr = {right, bottom}; }
            if (r.flipX) { std::swap(bl, br); std::swap(tl, tr); }
            if (r.flipY) { std::swap(bl, tl); std::swap(br, tr); }
            uv = {bl, br, tr, tl};
        }
        std::vector<SDL_Vertex> v;
        for (size_t i = 0; i < 4; ++i) v.push_back(SDL_Vertex{toPixel(r.points[i]), toSdl(r.color), uv[i]});
        geometry(p.texture, v, {0, 1, 2, 0, 2, 3}, clip);
    }

    // ---- text ----------------------------------------------------------------------------------

    TTF_Font* font(const FontFile& file, int pixels) {
        std::string key = file.path + "#" + std::to_string(file.faceIndex) + "@" + std::to_string(pixels);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        TTF_Font* f = TTF_OpenFontIndex(file.path.c_str(), pixels, file.faceIndex);
        if (!f) {
            FontFile fallback = FontTable::getInstance().getDefault();
            if (!(fallback == file)) return font(fallback, pixels);
            log("SdlRenderer: cannot open font %s: %s", file.path.c_str(), TTF_GetError());
            return nullptr;
        }
        if (fonts.size() >= kMaxFonts) {
            // Lines keep their own pixels: only the fonts start over.
            for (auto& [k, old] : fonts) TTF_CloseFont(old);
            fonts.clear();
        }
        fonts.emplace(key, f);
        return f;
    }

    TextLine* textLine(const FontFile& file, int pixels, int outline, const std::string& text) {
        std::string key = file.path + "#" + std::to_string(file.faceIndex) + "@" + std::to_string(pixels) + "/" +
                          std::to_string(outline) + "|" + text;
        if (auto it = lines.find(key); it != lines.end()) {
            it->second.lastUsed = frame;
            return &it->second;
        }
        TTF_Font* f = font(file, pixels);
        if (!f) return nullptr;
        TTF_SetFontOutline(f, outline);
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
        TTF_SetFontOutline(f, 0);
        if (!s) return nullptr;  // an empty line, or glyphs the face cannot render
        TextLine l;
        l.texture = SDL_CreateTextureFromSurface(target, s);
        l.w = s->w;
        l.h = s->h;
        l.lastUsed = frame;
        SDL_FreeSurface(s);
        if (!l.texture) return nullptr;
        SDL_SetTextureBlendMode(l.texture, SDL_BLENDMODE_BLEND);
        if (lines.size() >= kMaxLines) sweepLines(0);
        return &lines.emplace(key, l).first->second;
    }

    void sweepLines(uint64_t idle) {
        for (auto it = lines.begin(); it != lines.end();) {
            if (frame - it->second.lastUsed >= idle) {
                SDL_DestroyTexture(it->second.texture);
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
    }

    // One line's pixels over the box from (x, top - height) to (x + width, top) in the
    // node's space, where the box is the texture's size in points.
    void drawLine(const TextJob& job, TextLine& l, float x, float top, float perPoint, const Color4B& c,
                  const Region& clip) {
        float w = float(l.w) / perPoint, h = float(l.h) / perPoint;
        std::array<Vec2, 4> corners{Vec2(x, top - h), Vec2(x + w, top - h), Vec2(x + w, top), Vec2(x, top)};
        std::array<SDL_FPoint, 4> uv{SDL_FPoint{0, 1}, SDL_FPoint{1, 1}, SDL_FPoint{1, 0}, SDL_FPoint{0, 0}};
        std::vector<SDL_Vertex> v;
        for (size_t i = 0; i < 4; ++i) v.push_back(SDL_Vertex{toPixel(job.toWorld.apply(corners[i])), toSdl(c), uv[i]});
        geometry(l.texture, v, {0, 1, 2, 0, 2, 3}, clip);
    }

    // Rendered pixels of a wanted size, computed in float so no value overflows an int.
    static int clampPixels(float want, int lo, int hi) {
        if (!(want < float(hi))) return hi;
        return std::max(lo, static_cast<int>(std::lround(want)));
    }

    // Sizes and outline widths come from server markup unchecked; what SDL_ttf is asked
    // for stays in range, with one log line per distinct request.
    void noteClamp(const TextJob& job, float size, int outline) {
        std::string key = std::to_string(job.size) + "/" + std::to_string(job.outline);
        if (clampNotes.size() >= kMaxClampNotes) clampNotes.clear();
        if (!clampNotes.insert(key).second) return;
        log("SdlRenderer: text of size %g with outline %d drawn at size %g with outline %d pixels",
            static_cast<double>(job.size), job.outline, static_cast<double>(size), outline);
    }

    void text(const DrawRecord& r, const TextJob& job, const Region& clip) {
        float perPointView = pixelsPerPoint(job.toWorld, view());
        if (!(job.size > 0) || !std::isfinite(job.size) || !(perPointView > 0) || !std::isfinite(perPointView)) return;
        float size = std::min(job.size, FontMetrics::kMaxFontSize);
        int pixels = clampPixels(size * perPointView, 1, kMaxPixelSize);
        // Pixels of the rendered line per point of the node's own space.
        float perPoint = float(pixels) / size;
        int outline = job.outline > 0 ? clampPixels(float(job.outline) * perPoint, 1, kMaxOutlinePixels) : 0;
        if (size < job.size || float(job.outline) * perPoint > float(kMaxOutlinePixels)) noteClamp(job, size, outline);
        // A composition in an empty field takes the place of its placeholder.
        bool hidePlaceholder = job.placeholder && job.composing && !composition.empty();
        for (const Label::Line& ln : job.lines) {
            if (ln.text.empty() || hidePlaceholder) continue;
            float top = ln.y + job.lineHeight;
            if (outline > 0) {
                if (TextLine* o = textLine(job.font, pixels, outline, ln.text)) {
                    Color4B oc = job.outlineColor;
                    oc.a = static_cast<uint8_t>(oc.a * r.color.a / 255);
                    drawLine(job, *o, ln.x - float(outline) / perPoint, top + float(outline) / perPoint, perPoint, oc,
                             clip);
                }
            }
            if (TextLine* l = textLine(job.font, pixels, 0, ln.text)) drawLine(job, *l, ln.x, top, perPoint, r.color, clip);
        }
        if (job.composing && !composition.empty() && !job.lines.empty()) {
            const Label::Line& ln = job.lines.front();
            if (TextLine* l = textLine(job.font, pixels, 0, composition)) {
                float x = ln.x + job.textWidth, top = ln.y + job.lineHeight;
                drawLine(job, *l, x, top, perPoint, r.color, clip);
                // Underlined, as input methods mark text not yet committed.
                float under = top - float(l->h) / perPoint;
                line(job.toWorld.apply({x, under}), job.toWorld.apply({x + float(l->w) / perPoint, under}), 1,
                     r.color, clip);
            }
        }
    }

    static std::optional<TextJob> jobFor(const DrawRecord& r) {
        if (const auto* label = dynamic_cast<const Label*>(r.node)) {
            TextJob job;
            job.font = FontTable::getInstance().resolve(label->getFontName());
            job.size = label->getFontSize();
            job.lineHeight = label->getLineHeight();
            if (label->getLabelType() == Label::Type::BMFont) {
                // The bitmap font's pages are not drawn: its lines show in the default face.
                job.font = FontTable::getInstance().getDefault();
                job.size = job.lineHeight * 0.8f;
            }
            job.lines = label->getLines();
            job.toWorld = label->getNodeToWorldTransform();
            job.outline = label->getOutlineSize();
            job.outlineColor = label->getOutlineColor();
            return job;
        }
        if (const auto* field = dynamic_cast<const TextField*>(r.node)) {
            TextJob job;
            job.font = FontTable::getInstance().resolve(field->getFontName());
            job.size = field->getFontSize();
            FontMetrics& m = FontMetrics::current();
            job.lineHeight = m.lineHeight(field->getFontName(), job.size);
            Label::Line ln;
            ln.text = r.what;
            // Centred in the box, as a one-line input shows its text.
            ln.y = (field->getContentSize().height - job.lineHeight) / 2;
            job.lines.push_back(ln);
            job.toWorld = field->getNodeToWorldTransform();
            job.composing = IMEDispatcher::getInstance()->getAttachedField() == field;
            job.placeholder = field->getString().empty();
            if (job.composing && !field->getString().empty())
                for (char32_t cp : utf8::decode(field->getString())) job.textWidth += m.advance(field->getFontName(), job.size, cp);
            return job;
        }
        return std::nullopt;
    }
};

SdlRenderer::SdlRenderer(SDL_Renderer* target) : impl_(std::make_unique<Impl>()) { impl_->target = target; }
SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::setTarget(SDL_Renderer* target) {
    impl_->clear();
    impl_->target = target;
}

SDL_Renderer* SdlRenderer::getTarget() const { return impl_->target; }
void SdlRenderer::setComposition(std::string text) { impl_->composition = std::move(text); }
const std::string& SdlRenderer::getComposition() const { return impl_->composition; }
size_t SdlRenderer::pictureCount() const { return impl_->pictures.size() + impl_->greyPictures.size(); }
size_t SdlRenderer::textLineCount() const { return impl_->lines.size(); }

void SdlRenderer::beginFrame() {
    Renderer::beginFrame();
    ++impl_->frame;
    impl_->textJobs.clear();
    if (!impl_->target) return;
    SDL_SetRenderDrawBlendMode(impl_->target, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(impl_->target, 0, 0, 0, 255);
    SDL_RenderSetClipRect(impl_->target, nullptr);
    SDL_RenderClear(impl_->target);
}

void SdlRenderer::endFrame() {
    Renderer::endFrame();
    impl_->textJobs.clear();
    impl_->sweepLines(kLineIdleFrames);
    if (impl_->frame % kPictureSweepFrames == 0) impl_->sweepPictures();
}

void SdlRenderer::record(DrawRecord r) {
    if (r.kind == DrawRecord::Kind::Text && r.node)
        if (auto job = Impl::jobFor(r)) impl_->textJobs[r.node].push_back(std::move(*job));
    Renderer::record(std::move(r));
}

void SdlRenderer::vertexAttribPointer(int index, int size, unsigned type, bool normalized, int stride,
                                      const void* data) {
    if (index == ShaderProgram::kAttribTexCoord) impl_->texAttrib = Impl::TexAttrib{size, type, stride, data};
    Renderer::vertexAttribPointer(index, size, type, normalized, stride, data);
}

void SdlRenderer::drawArrays(unsigned mode, int first, int count) {
    const Impl::TexAttrib& t = impl_->texAttrib;
    if (count == 4 && first >= 0 && t.data && t.type == kFloat && t.size == 2) {
        size_t stride = t.stride > 0 ? size_t(t.stride) : sizeof(float) * 2;
        std::array<SDL_FPoint, 4> strip{};
        for (int i = 0; i < 4; ++i) {
            float uv[2];
            std::memcpy(uv, static_cast<const uint8_t*>(t.data) + stride * size_t(first + i), sizeof uv);
            strip[size_t(i)] = SDL_FPoint{uv[0], uv[1]};
        }
        // The strip runs bl, br, tl, tr; the record's corners bl, br, tr, tl.
        impl_->pendingUV = std::array<SDL_FPoint, 4>{strip[0], strip[1], strip[3], strip[2]};
    }
    Renderer::drawArrays(mode, first, count);
    impl_->pendingUV.reset();
}

void SdlRenderer::submit(const DrawRecord& r) {
    Impl& m = *impl_;
    std::optional<TextJob> job;
    if (r.kind == DrawRecord::Kind::Text) {
        // Taken at record time; a record submitted without one (no node) is not drawn.
        auto it = m.textJobs.find(r.node);
        if (it != m.textJobs.end() && !it->second.empty()) {
            job = std::move(it->second.front());
            it->second.pop_front();
        }
    }
    if (!m.target) return;
    bool draws = r.kind == DrawRecord::Kind::Fill || r.kind == DrawRecord::Kind::Line ||
                 r.kind == DrawRecord::Kind::Polygon || r.kind == DrawRecord::Kind::Quad ||
                 r.kind == DrawRecord::Kind::Text;
    if (!draws || r.color.a == 0) {
        if (!(r.kind == DrawRecord::Kind::Polygon && r.borderColor.a > 0 && r.lineWidth > 0)) return;
    }
    Region clip = m.clipOf(r, stencils());
    if (clip && clip->empty()) return;
    switch (r.kind) {
    case DrawRecord::Kind::Fill:
        m.fan(Impl::cornersOf(r), r.color, clip);
        break;
    case DrawRecord::Kind::Line:
        if (r.points.size() >= 2) m.line(r.points[0], r.points[1], r.lineWidth, r.color, clip);
        break;
    case DrawRecord::Kind::Polygon:
        if (r.color.a > 0) m.fan(r.points, r.color, clip);
        if (r.borderColor.a > 0 && r.lineWidth > 0)
            for (size_t i = 0; i < r.points.size(); ++i)
                m.line(r.points[i], r.points[(i + 1) % r.points.size()], r.lineWidth, r.borderColor, clip);
        break;
    case DrawRecord::Kind::Quad:
        m.quad(r, clip);
        break;
    case DrawRecord::Kind::Text:
        if (job) m.text(r, *job, clip);
        break;
    default:
        break;
    }
}

} // namespace eng
