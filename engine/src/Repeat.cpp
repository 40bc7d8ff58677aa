/*
 * Plays an inner action a fixed number of times. advance hands the time left over by one round to
 * the next: with a one-second inner action, three rounds and dt 2.5, two rounds finish and the
 * third gets 0.5.
 */
#include "eng/Repeat.h"

#include "eng/Log.h"

namespace eng {

Repeat* Repeat::create(FiniteTimeAction* inner, unsigned times) {
    if (!inner) {
        log("Repeat: no action to repeat");
        return nullptr;
    }
    return makeAutoreleased<Repeat>(inner, times);
}

// done_ starts at times_, so no round can run before startWithTarget.
Repeat::Repeat(FiniteTimeAction* inner, unsigned times)
    : FiniteTimeAction(inner->getDuration() * static_cast<float>(times)), inner_(inner), times_(times), done_(times) {}

void Repeat::startWithTarget(Node* target) {
    // Ends a round still open from an earlier start.
    stop();
    FiniteTimeAction::startWithTarget(target);
    // Numbers each start, so advance notices a restart made from inside the inner action.
    ++runs_;
    done_ = 0;
    if (times_ > 0) {
        inner_->startWithTarget(target);
        innerStarted_ = true;
    }
}

float Repeat::advance(float dt) {
    if (isDone()) return dt;
    const unsigned run = runs_;
    float left = dt;
    // Bounded by times_ even when the inner action takes no time.
    while (done_ < times_) {
        if (!innerStarted_) {
            inner_->startWithTarget(target_);
            innerStarted_ = true;
        }
        left = inner_->advance(left);
        if (runs_ != run || !target_) return 0;  // stopped or restarted by the inner action
        if (!inner_->isDone()) return 0;
        inner_->stop();
        innerStarted_ = false;
        ++done_;
    }
    return left;
}

void Repeat::stop() {
    if (innerStarted_) inner_->stop();
    innerStarted_ = false;
    FiniteTimeAction::stop();
}

// Copies the setup only, not the progress.
Repeat* Repeat::clone() const { return create(inner_->clone(), times_); }

} // namespace eng
