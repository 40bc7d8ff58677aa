#pragma once
// Colours in the windowed backend's frame: the fill of a placeholder picture and where
// pixels near a colour lie. Only for tests built with SDL.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "eng/Node.h"
#include "eng/SdlBackend.h"
#include "support/SdlFrame.h"

namespace sdlpixels {

using sdltest::Found;

using Rgb = placeholder::Rgb;

#ifdef VELMORA_PLACEHOLDERS
// The fill colour of a placeholder picture ("gui/x.png"): the colour at its centre.
inline Rgb placeholderColour(const std::string& name) {
    Rgb c;
    SDL_Surface* s = IMG_Load((std::string(VELMORA_PLACEHOLDERS) + "/" + name).c_str());
    if (!s) return c;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return c;
    const auto* p = static_cast<const uint8_t*>(rgba->pixels) + (rgba->h / 2) * rgba->pitch + (rgba->w / 2) * 4;
    c = Rgb{p[0], p[1], p[2]};
    SDL_FreeSurface(rgba);
    return c;
}
#endif

inline bool near(uint8_t r, uint8_t g, uint8_t b, Rgb c, int tolerance = 3) {
    return std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance && std::abs(b - c.b) <= tolerance;
}

// Pixels of a colour within a frame-pixel rectangle, and their bounds.
inline Found within(const eng::SdlBackend::Pixels& px, const SDL_Rect& area, Rgb colour, int tolerance = 3) {
    return sdltest::findPixelsIn(px, area, [&](uint8_t r, uint8_t g, uint8_t b) { return near(r, g, b, colour, tolerance); });
}

// The frame pixels of a node's box.
inline SDL_Rect pixelsOfNode(const eng::Node* n, float w, float h) {
    eng::Vec2 a = n->convertToWorldSpace(eng::Vec2(0, h)), b = n->convertToWorldSpace(eng::Vec2(w, 0));
    SDL_Point pa = sdltest::pixelOf(a), pb = sdltest::pixelOf(b);
    return SDL_Rect{pa.x, pa.y, pb.x - pa.x, pb.y - pa.y};
}

// The frame-pixel square of side 2 * half around a design point.
inline SDL_Rect around(eng::Vec2 p, int half) {
    SDL_Point c = sdltest::pixelOf(p);
    return SDL_Rect{c.x - half, c.y - half, 2 * half, 2 * half};
}

} // namespace sdlpixels
