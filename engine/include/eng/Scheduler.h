#pragma once
// Per-frame updates and interval selectors for any reference-counted target.
//
// Rules (engine/README.md, "Scheduler"):
// - Updates run in ascending priority, then registration order.
// - An entry added during a pass first runs in the next pass; one removed during a
//   pass is skipped; the running entry may remove or destroy its own target.
// - A selector fires when its gathered time reaches interval - 1 ms, is handed that
//   time, and starts again from 0. Interval 0 fires every pass.
// - Paused targets gain no time. The target is held by a reference while called.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Ref;

class Scheduler {
public:
    using Callback = std::function<void(float)>;
    static constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max();
    static constexpr float kTolerance = 0.001f;

    Scheduler();
    ~Scheduler();

    void scheduleUpdate(Ref* target, int priority, Callback cb, bool paused);
    void unscheduleUpdate(Ref* target);
    bool hasUpdate(const Ref* target) const;

    // Scheduling a key that exists replaces it and restarts its count.
    // repeat = extra firings after the first (kRepeatForever for no end).
    void schedule(Ref* target, const std::string& key, Callback cb, float interval,
                  unsigned repeat, float delay, bool paused);
    void unschedule(Ref* target, const std::string& key);
    void unscheduleAllForTarget(Ref* target);  // selectors and update
    bool isScheduled(const Ref* target, const std::string& key) const;
    std::vector<std::string> selectorsOf(const Ref* target) const;

    void pauseTarget(Ref* target);
    void resumeTarget(Ref* target);
    bool isTargetPaused(const Ref* target) const;

    void update(float dt);
    void clear();
    size_t entryCount() const;

private:
    struct Entry;
    void add(std::unique_ptr<Entry> e);
    void compact();

    std::vector<std::unique_ptr<Entry>> updates_;    // sorted by (priority, seq)
    std::vector<std::unique_ptr<Entry>> selectors_;  // registration order
    std::vector<const Ref*> paused_;
    uint64_t seq_ = 0;
    int depth_ = 0;  // >0 while update() runs
    // What compaction has to do; most frames nothing.
    bool removals_ = false;  // some entry is marked removed
    bool fresh_ = false;     // some entry was added during a pass
    bool unsorted_ = false;  // an update entry was appended during a pass
};

} // namespace eng
