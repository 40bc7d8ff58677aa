/*
 * Plays actions one after another on one target, handing the time one member did not use to the
 * next. advance() starts later members when their turn comes, stops each as it finishes, and
 * returns the time left after the last. A member may stop or restart the sequence from inside its
 * own advance, which the runs_ and target_ check detects.
 */
#include "eng/Sequence.h"

#include <algorithm>

#include "eng/Log.h"

namespace eng {

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    if (std::find(actions.begin(), actions.end(), nullptr) != actions.end()) {
        log("Sequence: null action in the list");
        return nullptr;
    }
    return makeAutoreleased<Sequence>(actions);
}

namespace {
float totalDuration(const std::vector<FiniteTimeAction*>& actions) {
    float d = 0;
    for (auto* a : actions) d += a->getDuration();
    return d;
}
} // namespace

Sequence::Sequence(const std::vector<FiniteTimeAction*>& actions)
    : FiniteTimeAction(totalDuration(actions)), actions_(actions.begin(), actions.end()), current_(actions.size()) {}

void Sequence::startWithTarget(Node* target) {
    // Ends an earlier run first, so its current member gets its stop.
    stop();
    FiniteTimeAction::startWithTarget(target);
    ++runs_;
    current_ = 0;
    currentStarted_ = false;
    if (!actions_.empty()) {
        actions_[0]->startWithTarget(target);
        currentStarted_ = true;
    }
}

float Sequence::advance(float dt) {
    if (isDone()) return dt;
    const unsigned run = runs_;
    float left = dt;
    while (current_ < actions_.size()) {
        FiniteTimeAction* a = actions_[current_].get();
        if (!currentStarted_) {
            a->startWithTarget(target_);
            currentStarted_ = true;
        }
        // Members of 0.3 and 0.5 with dt 0.4: the first returns 0.1, and the second starts and
        // advances by 0.1 in the same call.
        left = a->advance(left);
        if (runs_ != run || !target_) return 0;  // stopped or restarted by the member
        if (!a->isDone()) return 0;
        a->stop();
        ++current_;
        currentStarted_ = false;
    }
    return left;
}

void Sequence::stop() {
    // Finished members were stopped in advance(), so at most the current one is left.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    FiniteTimeAction::stop();
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& a : actions_) copies.push_back(a->clone());
    return create(copies);
}

} // namespace eng
