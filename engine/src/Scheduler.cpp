/*
 * Runs per-frame callbacks and timed, keyed callbacks from one update(dt) call. Entries sit in two
 * lists: updates_ in priority order, selectors_ in order of adding. Callbacks may schedule,
 * unschedule or call update again, so while depth_ is above zero changes are just flagged
 * (removed, fresh, unsorted_), and compact() applies them when the outermost pass ends. Targets
 * are raw pointers, retained just while their callback runs, so an owner must unschedule a target
 * before it is destroyed.
 */
#include "eng/Scheduler.h"

#include <algorithm>

#include "eng/Ref.h"

namespace eng {

// Shared by both lists: isUpdate entries use priority, the others use key and the timing fields.
// Held by unique_ptr so that its address stays put when a callback makes the vector grow.
struct Scheduler::Entry {
    Ref* target = nullptr;
    bool isUpdate = false;
    int priority = 0;
    uint64_t seq = 0;
    std::string key;
    Callback cb;
    float interval = 0;
    unsigned repeat = 0;   // firings left after the next one
    float delay = 0;
    bool useDelay = false;
    float elapsed = 0;
    bool fresh = true;     // added during the current pass: waits for the next
    bool removed = false;
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::add(std::unique_ptr<Entry> e) {
    e->seq = ++seq_;
    e->fresh = depth_ > 0;
    fresh_ = fresh_ || e->fresh;
    if (e->isUpdate) {
        // The new seq is the highest so far, so an entry of equal priority goes in behind its
        // peers: with priorities 0, 0, 5 a new 0 lands at index 2.
        auto pos = std::upper_bound(updates_.begin(), updates_.end(), e,
            [](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
                return a->priority < b->priority || (a->priority == b->priority && a->seq < b->seq);
            });
        // Inserting during a pass would shift indices under the loop; the pass walks by
        // index over entries that are not fresh, so insertion is safe only between
        // passes. During a pass append and sort at compaction.
        if (depth_ > 0) {
            updates_.push_back(std::move(e));
            unsorted_ = true;
        } else {
            updates_.insert(pos, std::move(e));
        }
    } else {
        selectors_.push_back(std::move(e));
    }
}

void Scheduler::scheduleUpdate(Ref* target, int priority, Callback cb, bool paused) {
    // Keeps one live update entry per target; a replacement made during a pass first runs in the
    // next one.
    unscheduleUpdate(target);
    auto e = std::make_unique<Entry>();
    e->target = target;
    e->isUpdate = true;
    e->priority = priority;
    e->cb = std::move(cb);
    add(std::move(e));
    // Pausing is per target, so this also holds back its other entries, and passing false does not
    // resume a target that is already paused.
    if (paused) pauseTarget(target);
}

void Scheduler::unscheduleUpdate(Ref* target) {
    // The callback may be running right now; its closure goes at compaction.
    for (auto& e : updates_)
        if (e->target == target && !e->removed) removals_ = e->removed = true;
    if (depth_ == 0) compact();
}

bool Scheduler::hasUpdate(const Ref* target) const {
    for (auto& e : updates_)
        if (e->target == target && !e->removed) return true;
    return false;
}

void Scheduler::schedule(Ref* target, const std::string& key, Callback cb, float interval,
                         unsigned repeat, float delay, bool paused) {
    unschedule(target, key);
    auto e = std::make_unique<Entry>();
    e->target = target;
    e->key = key;
    e->cb = std::move(cb);
    // Zero means due on each pass.
    e->interval = interval < 0 ? 0 : interval;
    e->repeat = repeat;
    e->delay = delay;
    // A positive delay stands in for the interval on the first firing: delay 2 with interval 0.5
    // is due at 2, then 2.5, then 3.
    e->useDelay = delay > 0;
    add(std::move(e));
    if (paused) pauseTarget(target);
}

void Scheduler::unschedule(Ref* target, const std::string& key) {
    for (auto& e : selectors_)
        if (e->target == target && e->key == key && !e->removed) {
            removals_ = e->removed = true;
            // The callback may be running right now; keep its closure alive until compaction.
        }
    if (depth_ == 0) compact();
}

void Scheduler::unscheduleAllForTarget(Ref* target) {
    for (auto& e : selectors_)
        if (e->target == target) removals_ = e->removed = true;
    for (auto& e : updates_)
        if (e->target == target) removals_ = e->removed = true;
    // Also forgets the pause, unlike unschedule and unscheduleUpdate, so a later schedule starts
    // unpaused unless asked otherwise.
    paused_.erase(std::remove(paused_.begin(), paused_.end(), target), paused_.end());
    if (depth_ == 0) compact();
}

bool Scheduler::isScheduled(const Ref* target, const std::string& key) const {
    for (auto& e : selectors_)
        if (e->target == target && e->key == key && !e->removed) return true;
    return false;
}

std::vector<std::string> Scheduler::selectorsOf(const Ref* target) const {
    std::vector<std::string> out;
    for (auto& e : selectors_)
        if (e->target == target && !e->removed) out.push_back(e->key);
    return out;
}

void Scheduler::pauseTarget(Ref* target) {
    if (!isTargetPaused(target)) paused_.push_back(target);
}

void Scheduler::resumeTarget(Ref* target) {
    paused_.erase(std::remove(paused_.begin(), paused_.end(), target), paused_.end());
}

bool Scheduler::isTargetPaused(const Ref* target) const {
    return std::find(paused_.begin(), paused_.end(), target) != paused_.end();
}

void Scheduler::update(float dt) {
    ++depth_;
    // Index loops: callbacks may append entries (which are fresh and skipped).
    for (size_t i = 0; i < updates_.size(); ++i) {
        Entry* e = updates_[i].get();
        // Checked per entry at its turn, so a removal or pause made by an earlier callback counts
        // in this same pass.
        if (e->removed || e->fresh || isTargetPaused(e->target)) continue;
        RefPtr<Ref> guard(e->target);
        // A removed entry keeps its closure until compaction, after the pass.
        e->cb(dt);
    }
    for (size_t i = 0; i < selectors_.size(); ++i) {
        Entry* e = selectors_[i].get();
        if (e->removed || e->fresh || isTargetPaused(e->target)) continue;
        e->elapsed += dt;
        float due = e->useDelay ? e->delay : e->interval;
        if (e->elapsed < due - kTolerance) continue;
        float gathered = e->elapsed;
        // Overshoot is handed to the callback, not carried over: interval 0.5 with dt 0.3 skips at
        // 0.3, fires with 0.6, then counts from 0 again.
        e->elapsed = 0;
        e->useDelay = false;
        // A repeat of 2 gives three firings: 2 and 1 count down, 0 is the last.
        bool last = e->repeat == 0;
        if (!last && e->repeat != kRepeatForever) --e->repeat;
        // Flagged before the call, so the callback sees itself as unscheduled and can schedule the
        // same key again.
        if (last) removals_ = e->removed = true;
        RefPtr<Ref> guard(e->target);
        e->cb(gathered);
    }
    --depth_;
    if (depth_ == 0) compact();
}

// Must run at depth zero: erasing during a pass would destroy a running closure and shift the
// indices the loops use.
void Scheduler::compact() {
    if (removals_) {
        auto gone = [](const std::unique_ptr<Entry>& e) { return e->removed; };
        updates_.erase(std::remove_if(updates_.begin(), updates_.end(), gone), updates_.end());
        selectors_.erase(std::remove_if(selectors_.begin(), selectors_.end(), gone), selectors_.end());
        removals_ = false;
    }
    if (fresh_) {
        for (auto& e : updates_) e->fresh = false;
        for (auto& e : selectors_) e->fresh = false;
        fresh_ = false;
    }
    if (unsorted_) {
        std::stable_sort(updates_.begin(), updates_.end(),
            [](const std::unique_ptr<Entry>& a, const std::unique_ptr<Entry>& b) {
                return a->priority < b->priority || (a->priority == b->priority && a->seq < b->seq);
            });
        unsorted_ = false;
    }
}

void Scheduler::clear() {
    for (auto& e : updates_) e->removed = true;
    for (auto& e : selectors_) e->removed = true;
    removals_ = true;
    paused_.clear();
    if (depth_ == 0) compact();
}

size_t Scheduler::entryCount() const {
    size_t n = 0;
    for (auto& e : updates_) n += !e->removed;
    for (auto& e : selectors_) n += !e->removed;
    return n;
}

} // namespace eng
