#include "eng/ActionInstant.h"

namespace eng {

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

float ActionInstant::advance(float dt) {
    // Done before acting: the act may start this action again, which must count.
    if (!done_ && target_) {
        done_ = true;
        execute();
    }
    return dt;
}

} // namespace eng
