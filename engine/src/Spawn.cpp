/*
 * Runs actions side by side on one target and is as long as the longest. Each running member gets
 * the same dt; one that ends early is stopped at once while the others go on, and running_ counts
 * those still going. The runs_ and target_ check reveals that a member stopped or restarted the
 * group from inside its own advance.
 */
#include "eng/Spawn.h"

#include <algorithm>

#include "eng/Log.h"

namespace eng {

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
    return create(std::vector<FiniteTimeAction*>(actions));
}

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    if (std::find(actions.begin(), actions.end(), nullptr) != actions.end()) {
        log("Spawn: null action in the list");
        return nullptr;
    }
    return makeAutoreleased<Spawn>(actions);
}

namespace {
float longestDuration(const std::vector<FiniteTimeAction*>& actions) {
    float d = 0;
    for (auto* a : actions) d = std::max(d, a->getDuration());
    return d;
}
} // namespace

Spawn::Spawn(const std::vector<FiniteTimeAction*>& actions) : FiniteTimeAction(longestDuration(actions)) {
    for (auto* a : actions) members_.push_back({RefPtr<FiniteTimeAction>(a), false});
}

void Spawn::startWithTarget(Node* target) {
    stop();
    FiniteTimeAction::startWithTarget(target);
    ++runs_;
    for (auto& m : members_) {
        m.action->startWithTarget(target);
        m.running = true;
    }
    running_ = members_.size();
}

float Spawn::advance(float dt) {
    if (isDone()) return dt;
    const unsigned run = runs_;
    float left = dt;  // what the last member to end this pass did not need
    for (auto& m : members_) {
        if (!m.running) continue;
        const float rest = m.action->advance(dt);
        if (runs_ != run || !target_) return 0;  // stopped or restarted by the member
        if (!m.action->isDone()) continue;
        m.action->stop();
        m.running = false;
        --running_;
        // The member that needs most time decides what is left: lengths 1.0 and 0.4 with dt 1.2
        // leave 0.2 and 0.8, so 0.2 goes back to the caller.
        left = std::min(left, rest);
    }
    return isDone() ? left : 0;
}

void Spawn::stop() {
    for (auto& m : members_)
        if (m.running) {
            // Cleared before the call, so a nested stop() does not stop the member twice.
            m.running = false;
            m.action->stop();
        }
    running_ = 0;
    FiniteTimeAction::stop();
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& m : members_) copies.push_back(m.action->clone());
    return create(copies);
}

} // namespace eng
