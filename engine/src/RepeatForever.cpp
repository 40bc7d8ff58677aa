/*
 * Plays an inner action again and again until stopped. step passes the time left over by one round
 * to the next: with a one-second inner action and dt 2.5, two rounds finish and a third gets 0.5.
 */
#include "eng/RepeatForever.h"

#include "eng/FiniteTimeAction.h"
#include "eng/Log.h"

namespace eng {

RepeatForever* RepeatForever::create(FiniteTimeAction* inner) {
    if (!inner) {
        log("RepeatForever: no action to repeat");
        return nullptr;
    }
    return makeAutoreleased<RepeatForever>(inner);
}

RepeatForever::RepeatForever(FiniteTimeAction* inner) : inner_(inner) {}

RepeatForever::~RepeatForever() = default;

void RepeatForever::startWithTarget(Node* target) {
    // Closes an inner round left open by an earlier start.
    stop();
    Action::startWithTarget(target);
    // After a restart from inside the inner action target_ is set again, so only this number tells
    // step that its round is over.
    ++runs_;
    inner_->startWithTarget(target);
    innerStarted_ = true;
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    const unsigned run = runs_;
    float left = dt;
    for (;;) {
        if (!innerStarted_) {
            inner_->startWithTarget(target_);
            innerStarted_ = true;
        }
        const float given = left;
        left = inner_->advance(given);
        if (runs_ != run || !target_) return;  // stopped or restarted by the inner action
        if (!inner_->isDone()) return;
        inner_->stop();
        innerStarted_ = false;
        // A round that took no time would loop for ever within the pass: one per pass.
        if (left >= given) return;
    }
}

void RepeatForever::stop() {
    if (innerStarted_) inner_->stop();
    innerStarted_ = false;
    Action::stop();
}

// The copy starts afresh, with its own inner action.
RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

} // namespace eng
