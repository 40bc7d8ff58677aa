/*
 * Moves a node by an offset from wherever it stands when the action starts, reusing MoveTo's
 * interpolation.
 */
#include "eng/MoveBy.h"

namespace eng {

MoveBy* MoveBy::create(float duration, const Vec2& delta) { return makeAutoreleased<MoveBy>(duration, delta); }

MoveBy::MoveBy(float duration, const Vec2& delta) : MoveTo(duration, Vec2()), delta_(delta) {}

void MoveBy::startWithTarget(Node* target) {
    MoveTo::startWithTarget(target);
    // Must follow the base call, which reads start_ and sets end_ to MoveTo's own target.
    end_ = start_ + delta_;
}

MoveBy* MoveBy::clone() const { return create(duration_, delta_); }

} // namespace eng
