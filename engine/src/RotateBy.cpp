/*
 * Turns the target by a fixed angle over a duration. The starting angle is read at each start, so
 * a repeated run adds to the rotation it finds.
 */
#include "eng/RotateBy.h"

#include "eng/Node.h"

namespace eng {

RotateBy* RotateBy::create(float duration, float degrees) { return makeAutoreleased<RotateBy>(duration, degrees); }

RotateBy::RotateBy(float duration, float degrees) : ActionInterval(duration), by_(degrees) {}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}

void RotateBy::update(float t) { target_->setRotation(lerp(start_, start_ + by_, t)); }

RotateBy* RotateBy::clone() const { return create(duration_, by_); }

} // namespace eng
