#pragma once
// Receives what the visit draws. The headless backend records every draw call so
// tests can query them; a windowed backend forwards them to the screen.
#include <cstdint>
#include <string>
#include <vector>

#include "eng/Geometry.h"

namespace eng {

class Node;

struct DrawRecord {
    enum class Kind { Node, Fill, Line, Polygon, Text, Quad, Custom, Scissor };
    Kind kind = Kind::Node;
    const Node* node = nullptr;
    Rect worldRect;
    std::string what;  // texture path, frame name or text
    Color4B color;
    float globalZ = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void beginFrame() { records_.clear(); }
    virtual void endFrame() {}
    virtual void record(const DrawRecord& r) { records_.push_back(r); }
    const std::vector<DrawRecord>& records() const { return records_; }

protected:
    std::vector<DrawRecord> records_;
};

} // namespace eng
