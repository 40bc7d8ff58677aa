#pragma once
// The headless frame pump and input injection that tests and the desktop runner use.
#include <chrono>
#include <functional>

#include "eng/Geometry.h"

namespace eng {

class Application;

namespace headless {

constexpr float kFrame = 1.0f / 60;

// Runs frames; each returns the number of frames actually run (the loop may be stopped).
bool step(float dt = kFrame);
int stepFrames(int n, float dt = kFrame);
// Runs frames of dt until at least `seconds` have passed.
int advance(float seconds, float dt = kFrame);

// Touches, dispatched at once (between frames). Locations in design points.
void touchBegan(int id, Vec2 p);
void touchMoved(int id, Vec2 p);
void touchEnded(int id, Vec2 p);
void touchCancelled(int id, Vec2 p);
void tap(Vec2 p, int id = 0);
void drag(Vec2 from, Vec2 to, int steps = 4, int id = 0);

// Launches the application on a fresh view of the given frame size (the host's part),
// then runs frames with the real clock (realTime) or back to back, until the director
// ends or maxFrames frame periods have passed (0 = no limit; a stopped loop still
// counts its periods). Returns the periods run.
// Paced frames keep their deadlines one interval apart, each counted from the one
// before (not from the wake-up, which would add every oversleep); a loop that has fallen
// more than a few frames behind starts counting again from now rather than rushing.
struct RunOptions {
    using Clock = std::chrono::steady_clock;
    int maxFrames = 0;
    bool realTime = true;
    float frameWidth = 960, frameHeight = 540;
    std::function<bool()> stopRequested;  // polled between frames
    // The pacing clock; tests put a fake one here. Null: the steady clock and a real sleep.
    std::function<Clock::time_point()> now;
    std::function<void(Clock::time_point)> sleepUntil;
};
constexpr int kMaxFramesBehind = 4;
int run(Application& app, const RunOptions& opts);

// The loop every backend runs once it has sized the view: launches the application, then
// calls frame(dt) paced by the real clock (or back to back) until the director ends,
// frame returns false, maxFrames periods have passed or a stop is requested.
int runFrames(Application& app, const RunOptions& opts, const std::function<bool(float dt)>& frame);

} // namespace headless
} // namespace eng
