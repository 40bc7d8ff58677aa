/*
 * Supplies the value types that carry positions, extents, colours and coordinate changes, each a
 * plain set of numbers that owns nothing and shares no state. Rect is built from Vec2 and Size,
 * and AffineTransform maps both points and rectangles. Transforms chain by multiplication with the
 * rightmost applied first, and inverse() leads back, for instance from world space to a node's own
 * space.
 */
#pragma once
// Points, sizes, rectangles, colours and 2D affine transforms in design points, y up.
#include <cmath>
#include <cstdint>

namespace eng {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
    // Compares the floats exactly, so values reached by different arithmetic may differ in the
    // last bit.
    constexpr bool operator==(const Vec2&) const = default;
    float length() const { return std::sqrt(x * x + y * y); }
    float distance(Vec2 o) const { return (*this - o).length(); }
};

struct Size {
    float width = 0, height = 0;
    constexpr Size() = default;
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr bool operator==(const Size&) const = default;
    constexpr Size operator*(float s) const { return {width * s, height * s}; }
};

// Sizes are stored as given and expected not to be negative: with a width of -5, maxX() lies left
// of minX() and containsPoint() accepts nothing.
struct Rect {
    Vec2 origin;
    Size size;
    constexpr Rect() = default;
    constexpr Rect(float x, float y, float w, float h) : origin(x, y), size(w, h) {}
    constexpr Rect(Vec2 o, Size s) : origin(o), size(s) {}
    constexpr bool operator==(const Rect&) const = default;
    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width / 2; }
    float midY() const { return origin.y + size.height / 2; }
    // Edges count as inside.
    bool containsPoint(Vec2 p) const { return p.x >= minX() && p.x <= maxX() && p.y >= minY() && p.y <= maxY(); }
    bool intersectsRect(const Rect& r) const {
        // Tests for a gap on either axis and negates it. The comparisons are strict, so touching
        // edges intersect: spans 0..10 and 10..20 give true.
        return !(maxX() < r.minX() || r.maxX() < minX() || maxY() < r.minY() || r.maxY() < minY());
    }
    // Empty (zero size at the nearer corner) when the two do not overlap.
    Rect intersection(const Rect& r) const {
        float x0 = std::fmax(minX(), r.minX()), y0 = std::fmax(minY(), r.minY());
        float x1 = std::fmin(maxX(), r.maxX()), y1 = std::fmin(maxY(), r.maxY());
        // Spans 0..10 and 20..30 give x0 = 20 and x1 = 10, hence the empty result. Rectangles that
        // only touch go on to the next line and may keep a length along the shared edge.
        if (x1 < x0 || y1 < y0) return Rect(x0, y0, 0, 0);
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
    // An empty rectangle still counts with its origin: Rect() joined with (10, 10, 5, 5) gives (0,
    // 0, 15, 15).
    Rect unionWith(const Rect& r) const {
        float x0 = std::fmin(minX(), r.minX()), y0 = std::fmin(minY(), r.minY());
        float x1 = std::fmax(maxX(), r.maxX()), y1 = std::fmax(maxY(), r.maxY());
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
};

struct Color3B {
    uint8_t r = 255, g = 255, b = 255;
    constexpr Color3B() = default;
    constexpr Color3B(uint8_t r_, uint8_t g_, uint8_t b_) : r(r_), g(g_), b(b_) {}
    constexpr bool operator==(const Color3B&) const = default;
    static constexpr Color3B white() { return {255, 255, 255}; }
    static constexpr Color3B black() { return {0, 0, 0}; }
};

struct Color4B {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color4B() = default;
    constexpr Color4B(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color4B(Color3B c, uint8_t a_) : r(c.r), g(c.g), b(c.b), a(a_) {}
    constexpr bool operator==(const Color4B&) const = default;
};

// x' = a*x + c*y + tx ; y' = b*x + d*y + ty
struct AffineTransform {
    // The defaults form the identity, which the factories below and inverse() rely on when they
    // set only some fields or return {}.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr AffineTransform identity() { return {}; }
    static AffineTransform translation(float x, float y) { AffineTransform t; t.tx = x; t.ty = y; return t; }
    static AffineTransform scaling(float sx, float sy) { AffineTransform t; t.a = sx; t.d = sy; return t; }
    // Degrees clockwise with y up.
    static AffineTransform rotationCW(float degrees) {
        float r = degrees * 3.14159265358979323846f / 180.0f;
        float cs = std::cos(r), sn = std::sin(r);
        AffineTransform t;
        // The minus sits on b because y points up: at 90 degrees (1, 0) maps to (0, -1), from
        // right to down.
        t.a = cs; t.b = -sn; t.c = sn; t.d = cs;
        return t;
    }
    // this ∘ o : apply o first, then this.
    AffineTransform operator*(const AffineTransform& o) const {
        // Order matters: translation(10, 0) * scaling(2, 2) takes (3, 0) to 16, while the reverse
        // order takes it to 26.
        AffineTransform t;
        t.a = a * o.a + c * o.b;
        t.b = b * o.a + d * o.b;
        t.c = a * o.c + c * o.d;
        t.d = b * o.c + d * o.d;
        t.tx = a * o.tx + c * o.ty + tx;
        t.ty = b * o.tx + d * o.ty + ty;
        return t;
    }
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    AffineTransform inverse() const {
        float det = a * d - b * c;
        // A transform that flattens the plane, such as scaling(0, 1), has no inverse; the identity
        // comes back instead of a division by zero.
        if (det == 0) return {};
        float inv = 1.0f / det;
        AffineTransform t;
        t.a = d * inv; t.b = -b * inv; t.c = -c * inv; t.d = a * inv;
        // Needs the inverted a to d set above, since the offset is undone in the inverted axes:
        // scale 2 with tx 10 gives a = 0.5 and tx = -5, so 16 returns to 3.
        t.tx = -(t.a * tx + t.c * ty);
        t.ty = -(t.b * tx + t.d * ty);
        return t;
    }
    // Axis-aligned bounds of a rectangle after this transform.
    Rect applyRect(const Rect& r) const {
        // All four corners are needed, as rotation or mirroring can make any of them the extreme.
        // A 10 by 20 rectangle at the origin turned 90 degrees clockwise becomes (0, -10, 20, 10).
        Vec2 p[4] = {apply({r.minX(), r.minY()}), apply({r.maxX(), r.minY()}),
                     apply({r.minX(), r.maxY()}), apply({r.maxX(), r.maxY()})};
        // Starts from a real corner, not from zero, so that bounds far from the origin do not
        // stretch to include it.
        float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
        for (auto& q : p) { x0 = std::fmin(x0, q.x); x1 = std::fmax(x1, q.x); y0 = std::fmin(y0, q.y); y1 = std::fmax(y1, q.y); }
        return Rect(x0, y0, x1 - x0, y1 - y0);
    }
};

} // namespace eng
