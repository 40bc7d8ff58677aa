#pragma once
// The windowed backend's frame in tests: design points as frame pixels, mouse events
// into SDL's queue, and where pixels of a colour lie. Only for tests built with SDL.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "eng/Director.h"
#include "eng/Geometry.h"
#include "eng/SdlBackend.h"
#include "eng/View.h"
#include "support/PlaceholderColours.h"

namespace sdltest {

// Frame pixel of a design point.
inline SDL_Point pixelOf(eng::Vec2 p) {
    const eng::View* v = eng::Director::getInstance()->getView();
    return SDL_Point{static_cast<int>(p.x * v->getScaleX()),
                     static_cast<int>(v->getFrameSize().height - p.y * v->getScaleY())};
}

// The windowed backend drawing offscreen without sound, its design area 960 x 540; null
// when SDL cannot start.
inline std::unique_ptr<eng::SdlBackend> offscreenBackend() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    eng::SdlBackend::Options o;
    o.offscreen = true;
    o.audio = false;
    std::unique_ptr<eng::SdlBackend> backend = eng::SdlBackend::create(o);
    if (backend)
        eng::Director::getInstance()->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    return backend;
}

inline void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// A left-button press, drag or release at a frame pixel.
inline void pushMouse(Uint32 type, SDL_Point p) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = p.x;
        e.motion.y = p.y;
        e.motion.state = SDL_BUTTON_LMASK;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = p.x;
        e.button.y = p.y;
    }
    push(e);
}

// How many pixels pass a test, and their bounds.
struct Found {
    int count = 0;
    SDL_Rect bounds{0, 0, 0, 0};
};

// Pixels within a frame-pixel box that pass a test, and their bounds.
template <class Pred>
Found findPixelsIn(const eng::SdlBackend::Pixels& px, const SDL_Rect& box, Pred pred) {
    Found f;
    int x0 = px.width, y0 = px.height, x1 = -1, y1 = -1;
    for (int y = std::max(0, box.y); y < std::min(px.height, box.y + box.h); ++y)
        for (int x = std::max(0, box.x); x < std::min(px.width, box.x + box.w); ++x) {
            uint32_t c = px.at(x, y);
            if (!pred(uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8))) continue;
            ++f.count;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (f.count) f.bounds = SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return f;
}

template <class Pred>
Found findPixels(const eng::SdlBackend::Pixels& px, Pred pred) {
    return findPixelsIn(px, SDL_Rect{0, 0, px.width, px.height}, pred);
}

// The colour of the frame pixel at a design point.
inline placeholder::Rgb colourAt(const eng::SdlBackend::Pixels& px, eng::Vec2 design) {
    SDL_Point p = pixelOf(design);
    uint32_t c = px.at(p.x, p.y);
    return {int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF)};
}

// Pixels of a colour, give or take slack in each channel, within a frame-pixel box.
inline Found pixelsOfColour(const eng::SdlBackend::Pixels& px, const SDL_Rect& box, placeholder::Rgb want,
                            int slack = 2) {
    return findPixelsIn(px, box, [&](uint8_t r, uint8_t g, uint8_t b) { return placeholder::same({r, g, b}, want, slack); });
}

// Inside, give or take slack pixels at every edge.
inline bool inside(const SDL_Rect& in, const SDL_Rect& out, int slack = 0) {
    return in.x >= out.x - slack && in.y >= out.y - slack && in.x + in.w <= out.x + out.w + slack &&
           in.y + in.h <= out.y + out.h + slack;
}

} // namespace sdltest
