/*
 * Keeps the list of running actions, each paired with the node it drives, and steps them once per
 * update. Each entry holds one reference on its action and one on its target, given back only in
 * compact. Stopping an action only marks its entry as removed; compact drops marked entries once
 * no update is on the stack, so the indices of a running update stay valid.
 */
#include "eng/ActionManager.h"

#include <algorithm>

#include "eng/Action.h"
#include "eng/Node.h"

namespace eng {

ActionManager::~ActionManager() { clear(); }

// Starts the action at once, but when called from inside an update the entry is marked fresh:
// update skips it, and the compact at the end clears the mark. A newly added action therefore gets
// its first step in the next frame, not part of the current one.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    // An action drives one target at a time: running it again (here or on another
    // node) ends its earlier run, or both entries would step it.
    for (auto& e : entries_)
        if (e.action == action && !e.removed) { e.removed = true; e.action->stop(); }
    action->retain();
    target->retain();
    action->startWithTarget(target);
    entries_.push_back({action, target, paused, depth_ > 0, false});
}

static void finish(Action* a, Node* t) {
    a->release();
    t->release();
}

void ActionManager::removeAction(Action* action) {
    for (auto& e : entries_)
        if (e.action == action && !e.removed) { e.removed = true; e.action->stop(); }
    if (depth_ == 0) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    for (auto& e : entries_)
        if (e.target == target && !e.removed) { e.removed = true; e.action->stop(); }
    if (depth_ == 0) compact();
}

// Ends only the first live match in the order of adding; another action with the same tag on that
// target keeps running.
void ActionManager::removeActionByTag(int tag, Node* target) {
    for (auto& e : entries_)
        if (e.target == target && !e.removed && e.action->getTag() == tag) {
            e.removed = true;
            e.action->stop();
            break;
        }
    if (depth_ == 0) compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (tag == Action::kInvalidTag) return nullptr;
    for (auto& e : entries_)
        if (e.target == target && !e.removed && e.action->getTag() == tag) return e.action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    size_t n = 0;
    for (auto& e : entries_) n += (e.target == target && !e.removed);
    return n;
}

std::vector<Action*> ActionManager::actionsOf(const Node* target) const {
    std::vector<Action*> out;
    for (auto& e : entries_)
        if (e.target == target && !e.removed) out.push_back(e.action);
    return out;
}

// Touches only the entries present now. An action added later follows its own paused argument.
void ActionManager::pauseTarget(Node* target) {
    for (auto& e : entries_)
        if (e.target == target) e.paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    for (auto& e : entries_)
        if (e.target == target) e.paused = false;
}

void ActionManager::update(float dt) {
    ++depth_;
    // Walks by index and reads the size again each time, because a step may append entries and
    // move the vector's storage.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].removed || entries_[i].fresh || entries_[i].paused) continue;
        Action* a = entries_[i].action;
        RefPtr<Node> targetGuard(entries_[i].target);
        RefPtr<Action> actionGuard(a);
        a->step(dt);
        // The step may have removed the action (or appended entries): look it up again.
        if (!entries_[i].removed && a->isDone()) {
            // Marked before stop() so that a call coming back in from it finds this entry already
            // ended and doesn't stop it twice.
            entries_[i].removed = true;
            a->stop();
        }
    }
    --depth_;
    if (depth_ == 0) compact();
}

void ActionManager::compact() {
    std::vector<Entry> done;
    auto keep = std::stable_partition(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.removed; });
    done.assign(keep, entries_.end());
    entries_.erase(keep, entries_.end());
    for (auto& e : entries_) e.fresh = false;
    for (auto& e : done) finish(e.action, e.target);  // may destroy targets, which may re-enter
}

void ActionManager::clear() {
    for (auto& e : entries_)
        if (!e.removed) { e.removed = true; e.action->stop(); }
    if (depth_ == 0) compact();
}

size_t ActionManager::size() const {
    size_t n = 0;
    for (auto& e : entries_) n += !e.removed;
    return n;
}

} // namespace eng
