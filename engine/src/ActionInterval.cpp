#include "eng/ActionInterval.h"

namespace eng {

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    done_ = false;
}

float ActionInterval::advance(float dt) {
    if (done_) return dt;
    if (!target_) return 0;  // stopped: nothing to move
    elapsed_ += dt;
    if (elapsed_ >= duration_ - kEndTolerance) {
        done_ = true;
        update(1.0f);
        // A surplus within the tolerance is rounding, not time: dropping it lets the
        // next member of a sequence start exactly on this one's end value.
        const double surplus = elapsed_ - duration_;
        return surplus > kEndTolerance ? static_cast<float>(surplus) : 0.0f;
    }
    update(static_cast<float>(elapsed_ / duration_));
    return 0;
}

} // namespace eng
