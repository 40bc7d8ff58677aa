/*
 * Drives the engine without a window: steps frames, feeds touches to the Director's event
 * dispatcher and runs an application's main loop. The stepping helpers use the frame length they
 * are given, while runFrames takes it from the Director or, in real time, from a clock. The clock,
 * the sleep and the stop request can be replaced through RunOptions.
 */
#include "eng/Headless.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "eng/Application.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/View.h"

namespace eng::headless {

bool step(float dt) { return Director::getInstance()->step(dt); }

int stepFrames(int n, float dt) {
    int ran = 0;
    // Counts the steps the Director reports as run, so the result may be below n.
    for (int i = 0; i < n; ++i) ran += step(dt) ? 1 : 0;
    return ran;
}

int advance(float seconds, float dt) {
    // Written as negations so that NaN is turned away along with zero and negatives.
    if (!(dt > 0) || !(seconds > 0)) return 0;
    // Counted, not summed: a float clock summed frame by frame drifts past the span and
    // ran one frame too many over 15 s of 60 frames a second.
    const double frames = std::ceil(static_cast<double>(seconds) / static_cast<double>(dt) - 1e-4);
    // The small margin absorbs rounding in the division, while a part frame still counts as a
    // whole: 0.3 s at 0.25 gives 1.1999, so 2 frames.
    return stepFrames(static_cast<int>(frames), dt);
}

static EventDispatcher& ev() { return *Director::getInstance()->getEventDispatcher(); }
void touchBegan(int id, Vec2 p) { ev().touchBegan(id, p.x, p.y); }
void touchMoved(int id, Vec2 p) { ev().touchMoved(id, p.x, p.y); }
void touchEnded(int id, Vec2 p) { ev().touchEnded(id, p.x, p.y); }
void touchCancelled(int id, Vec2 p) { ev().touchCancelled(id, p.x, p.y); }

void tap(Vec2 p, int id) {
    touchBegan(id, p);
    touchEnded(id, p);
}

void drag(Vec2 from, Vec2 to, int steps, int id) {
    touchBegan(id, from);
    for (int i = 1; i <= steps; ++i) {
        // Four steps give 0.25, 0.5, 0.75 and 1. With zero steps there are no moves, just the
        // press and the release at the end point.
        float t = static_cast<float>(i) / static_cast<float>(steps);
        touchMoved(id, from + (to - from) * t);
    }
    touchEnded(id, to);
}

int run(Application& app, const RunOptions& opts) {
    // Set before launch, so the application starts with the final frame size.
    Director::getInstance()->getView()->setFrameSize(opts.frameWidth, opts.frameHeight);
    return runFrames(app, opts, [](float dt) {
        Director::getInstance()->step(dt);  // a stopped loop still counts: the host keeps polling
        return true;
    });
}

// Returns the number of frames begun, including one whose callback asked to stop, or 0 if
// launching failed. A maxFrames of 0 sets no limit.
int runFrames(Application& app, const RunOptions& opts, const std::function<bool(float)>& frame) {
    Director* d = Director::getInstance();
    if (!app.applicationDidFinishLaunching()) return 0;
    using clock = RunOptions::Clock;
    auto now = [&] { return opts.now ? opts.now() : clock::now(); };
    auto sleepUntil = [&](clock::time_point t) {
        if (opts.sleepUntil) opts.sleepUntil(t);
        else std::this_thread::sleep_until(t);
    };
    auto last = now();
    auto deadline = last;
    int frames = 0;
    while (!d->hasEnded() && (opts.maxFrames == 0 || frames < opts.maxFrames)) {
        if (opts.stopRequested && opts.stopRequested()) break;
        float dt = d->getAnimationInterval();
        if (opts.realTime) {
            auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(dt));
            // The deadline advances by whole periods from the last deadline, not from the wake-up,
            // so late wake-ups do not add up.
            deadline += period;
            auto woke = now();
            // Without this, a long stall would be followed by a burst of frames with no sleep
            // between them.
            if (woke - deadline > period * kMaxFramesBehind) deadline = woke;  // too far behind to catch up
            sleepUntil(deadline);
            woke = now();
            // The frame gets the time that really passed, which may differ from the period.
            dt = std::chrono::duration<float>(woke - last).count();
            last = woke;
        }
        ++frames;
        if (!frame(dt)) break;
    }
    return frames;
}

} // namespace eng::headless
