#pragma once
// The windowed backend's renderer: draws every stamped draw with SDL's 2D renderer.
//
// It keeps the headless records as well (records(), the queries), so the same scene gives
// the same records under both backends. Quads, nine-slice patches, fills, lines and
// polygons go through SDL_RenderGeometry; the scissor becomes the clip rectangle; a
// stencil clips to the bounds of its shapes (inverted: everything but those bounds, the
// guide overlay's dimmed layer with a hole). SDL's renderer runs no shader programs: a
// quad drawn with a program of its own is drawn from a grey copy of its texture, the
// one effect the client has. Text is drawn with SDL2_ttf from the font table's files.
//
// Pictures are decoded on first draw (SDL2_image: PNG, JPEG) and kept while the engine's
// TextureCache holds their texture; a picture that cannot be decoded is logged once and
// not drawn. Main thread only.
#include <memory>
#include <string>

#include "eng/Renderer.h"

struct SDL_Renderer;

namespace eng {

class SdlRenderer : public Renderer {
public:
    // target is not owned and must outlive this renderer or be replaced with setTarget.
    explicit SdlRenderer(SDL_Renderer* target);
    ~SdlRenderer() override;

    // Drops everything made for the old target (after a resize of an offscreen frame).
    void setTarget(SDL_Renderer* target);
    SDL_Renderer* getTarget() const;

    // The input method's text being composed, drawn after the attached field's text
    // until it is committed or cleared.
    void setComposition(std::string text);
    const std::string& getComposition() const;

    // Decoded pictures and rendered text lines held now (tests, diagnostics).
    size_t pictureCount() const;
    size_t textLineCount() const;

    void beginFrame() override;
    void endFrame() override;
    void record(DrawRecord r) override;
    void vertexAttribPointer(int index, int size, unsigned type, bool normalized, int stride,
                             const void* data) override;
    void drawArrays(unsigned mode, int first, int count) override;

    struct Impl;

protected:
    void submit(const DrawRecord& r) override;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
