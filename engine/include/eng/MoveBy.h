#pragma once
// Moves the target by an offset from where it is at the start. It ends exactly on
// start + offset, so repeated moves (a bounce up and down) never drift.
#include "eng/MoveTo.h"

namespace eng {

class MoveBy : public MoveTo {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    MoveBy* clone() const override;

private:
    Vec2 delta_;
};

} // namespace eng
