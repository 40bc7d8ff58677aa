/*
 * Keeps a list of polygons and lines in local coordinates and turns each into a draw record when
 * the node is drawn. The shape methods only append to shapes_, and drawing leaves the list intact
 * for later frames. Transform and opacity are applied at draw time, so moving or fading the node
 * needs no new shapes.
 */
#include "eng/DrawNode.h"

#include "eng/Log.h"
#include "eng/Renderer.h"

namespace eng {

DrawNode* DrawNode::create() { return makeAutoreleased<DrawNode>(); }

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fill, float borderWidth,
                           const Color4F& border) {
    if (!points || count < 3) {
        log("DrawNode: a polygon needs at least 3 points, got %d", count);
        return;
    }
    shapes_.push_back(Shape{true, std::vector<Vec2>(points, points + count), fill, border, borderWidth});
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& dest, const Color4F& color) {
    // The corners go round the rectangle: (0,0) and (10,5) give (0,0), (10,0), (10,5), (0,5).
    Vec2 pts[4] = {origin, {dest.x, origin.y}, dest, {origin.x, dest.y}};
    drawPolygon(pts, 4, color, 0, Color4F());
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    // The radius is half the thickness, so radius 2 is stored as width 4.
    shapes_.push_back(Shape{false, {from, to}, color, Color4F(), radius * 2});
}

void DrawNode::drawLine(const Vec2& from, const Vec2& to, const Color4F& color) {
    shapes_.push_back(Shape{false, {from, to}, color, Color4F(), 1});
}

void DrawNode::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    const uint8_t opacity = getDisplayedOpacity();
    auto shade = [opacity](const Color4F& c) {
        Color4B b = c.toColor4B();
        // Alpha 200 at opacity 128 becomes 200 * 128 / 255 = 100, rounded down.
        b.a = static_cast<uint8_t>(b.a * opacity / 255);
        return b;
    };
    for (const Shape& s : shapes_) {
        DrawRecord r = renderer.blankRecord();
        r.kind = s.polygon ? DrawRecord::Kind::Polygon : DrawRecord::Kind::Line;
        r.node = this;
        r.globalZ = getGlobalZOrder();
        r.color = shade(s.fill);
        r.lineWidth = s.width;
        // Lines and borderless polygons keep the border colour that blankRecord gave them.
        if (s.polygon && s.width > 0) r.borderColor = shade(s.border);
        r.points.reserve(s.points.size());
        for (const Vec2& p : s.points) r.points.push_back(nodeToWorld.apply(p));
        renderer.record(std::move(r));
    }
}

} // namespace eng
