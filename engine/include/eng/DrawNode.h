#pragma once
// Geometry drawn in the node's own space: filled polygons with an optional border,
// segments, lines and filled rectangles. Primitives stay until clear(); their alpha is
// multiplied by the node's displayed opacity.
#include <vector>

#include "eng/Color4F.h"
#include "eng/Node.h"

namespace eng {

class DrawNode : public Node {
public:
    static DrawNode* create();

    // At least three points; a border width of 0 draws no border.
    void drawPolygon(const Vec2* points, int count, const Color4F& fill, float borderWidth, const Color4F& border);
    void drawSolidRect(const Vec2& origin, const Vec2& dest, const Color4F& color);
    // A segment of radius r is a line 2r wide.
    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawLine(const Vec2& from, const Vec2& to, const Color4F& color);
    void clear() { shapes_.clear(); }
    size_t getShapeCount() const { return shapes_.size(); }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

private:
    struct Shape {
        bool polygon = true;
        std::vector<Vec2> points;
        Color4F fill, border;
        float width = 0;
    };
    std::vector<Shape> shapes_;
};

} // namespace eng
