#pragma once
#include "eng/Geometry.h"
#include "eng/Ref.h"

namespace eng {

// One finger (or the mouse). Locations are in design points, y up.
class Touch : public Ref {
public:
    Touch(int id, Vec2 start) : id_(id), start_(start), prev_(start), cur_(start) {}
    int getId() const { return id_; }
    Vec2 getLocation() const { return cur_; }
    Vec2 getPreviousLocation() const { return prev_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return cur_ - prev_; }
    void moveTo(Vec2 p) { prev_ = cur_; cur_ = p; }

private:
    int id_;
    Vec2 start_, prev_, cur_;
};

} // namespace eng
