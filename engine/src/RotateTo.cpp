/*
 * Turns the target to a given angle over a duration, by the shorter way round.
 */
#include "eng/RotateTo.h"

#include <cmath>

#include "eng/Node.h"

namespace eng {

RotateTo* RotateTo::create(float duration, float degrees) { return makeAutoreleased<RotateTo>(duration, degrees); }

RotateTo::RotateTo(float duration, float degrees) : ActionInterval(duration), to_(degrees) {}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
    // From 350 to 10 fmod gives -340, which becomes +20. Half turns end as +180.
    float turn = std::fmod(to_ - start_, 360.0f);  // (-360, 360)
    if (turn > 180) turn -= 360;
    if (turn <= -180) turn += 360;
    turn_ = turn;
}

// End on to_ itself: that example would otherwise stop at 370.
void RotateTo::update(float t) { target_->setRotation(t == 1.0f ? to_ : start_ + turn_ * t); }

RotateTo* RotateTo::clone() const { return create(duration_, to_); }

} // namespace eng
