/*
 * Moves a node's opacity from the value it has when the action starts to a fixed end value.
 */
#include "eng/FadeTo.h"

#include <algorithm>
#include <cmath>

#include "eng/Node.h"

namespace eng {

FadeTo* FadeTo::create(float duration, uint8_t opacity) { return makeAutoreleased<FadeTo>(duration, opacity); }

FadeTo::FadeTo(float duration, uint8_t opacity) : ActionInterval(duration), to_(opacity) {}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at start rather than at creation, so the fade continues from whatever the node shows by
    // then.
    start_ = target->getOpacity();
}

void FadeTo::update(float t) {
    // An easing may overshoot: keep the value a valid opacity.
    const float v = std::clamp(std::round(lerp(start_, to_, t)), 0.0f, 255.0f);
    target_->setOpacity(static_cast<uint8_t>(v));
}

FadeTo* FadeTo::clone() const { return create(duration_, to_); }

} // namespace eng
