#pragma once
// The colours of the build's placeholder pictures (scripts/placeholders): each picture is
// a flat fill, 40 + byte % 120 of the first three bytes of the SHA-1 of its name (a sheet's
// frames by their frame names), with a border 90 lighter. A pixel of a screenshot thus
// tells which picture lies where.
#include <openssl/sha.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace placeholder {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb fillOf(const std::string& name) {
    unsigned char h[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(name.data()), name.size(), h);
    return {40 + h[0] % 120, 40 + h[1] % 120, 40 + h[2] % 120};
}

inline Rgb borderOf(const std::string& name) {
    Rgb f = fillOf(name);
    return {std::min(255, f.r + 90), std::min(255, f.g + 90), std::min(255, f.b + 90)};
}

// The colour seen where a picture of colour c is drawn with opacity a (0-255) over under.
inline Rgb over(Rgb c, int a, Rgb under) {
    auto mix = [a](int top, int bottom) { return (top * a + bottom * (255 - a)) / 255; };
    return {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)};
}

inline bool same(Rgb a, Rgb b, int slack = 2) {
    return std::abs(a.r - b.r) <= slack && std::abs(a.g - b.g) <= slack && std::abs(a.b - b.b) <= slack;
}

inline std::string show(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

} // namespace placeholder
