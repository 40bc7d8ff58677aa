#pragma once
// A colour with float channels 0..1, as draw-node primitives take it.
#include <algorithm>
#include <cmath>

#include "eng/Geometry.h"

namespace eng {

struct Color4F {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Color4F() = default;
    constexpr Color4F(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color4F&) const = default;
    Color4B toColor4B() const {
        auto c = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return {c(r), c(g), c(b), c(a)};
    }
};

} // namespace eng
