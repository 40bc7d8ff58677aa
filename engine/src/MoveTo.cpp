/*
 * Moves a node in a straight line to a fixed position over the duration.
 */
#include "eng/MoveTo.h"

#include "eng/Node.h"

namespace eng {

MoveTo* MoveTo::create(float duration, const Vec2& position) { return makeAutoreleased<MoveTo>(duration, position); }

MoveTo::MoveTo(float duration, const Vec2& position) : ActionInterval(duration), to_(position) {}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at the start, not at creation, so earlier movement of the target is taken into account.
    start_ = target->getPosition();
    end_ = to_;
}

void MoveTo::update(float t) { target_->setPosition(lerp(start_, end_, t)); }

MoveTo* MoveTo::clone() const { return create(duration_, to_); }

} // namespace eng
