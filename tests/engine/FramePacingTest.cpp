// The paced frame loop on a fake clock: deadlines a frame apart whatever the oversleep.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "eng/Application.h"
#include "eng/Director.h"
#include "eng/Headless.h"

namespace {
using Clock = eng::headless::RunOptions::Clock;

struct QuietApp : eng::Application {
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};

// A clock that moves only when the loop sleeps (by the oversleep past each deadline) or
// when a frame does its work.
struct FakeClock {
    Clock::time_point now{};
    Clock::duration oversleep{};
    Clock::duration work{};
    std::vector<Clock::time_point> wakes;
    eng::headless::RunOptions options(int frames) {
        eng::headless::RunOptions o;
        o.maxFrames = frames;
        o.realTime = true;
        o.now = [this] { return now; };
        o.sleepUntil = [this](Clock::time_point t) {
            if (t > now) now = t;
            now += oversleep;
            wakes.push_back(now);
        };
        return o;
    }
};
} // namespace

TEST(FramePacing, DeadlinesFollowThePreviousDeadlineNotTheWakeUp) {
    using namespace std::chrono;
    struct Case {
        const char* name;
        microseconds oversleep, work;
    } cases[] = {
        {"exact sleeps", 0us, 0us},
        {"every sleep overshoots by 0.1 ms", 100us, 0us},
        {"every sleep overshoots by 2 ms", 2000us, 0us},
        {"each frame works 5 ms", 100us, 5000us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuietApp app;
        eng::Director::getInstance()->setAnimationInterval(1.0f / 60);
        FakeClock clock;
        clock.oversleep = c.oversleep;
        clock.work = c.work;
        int frames = eng::headless::runFrames(app, clock.options(600), [&](float) {
            clock.now += clock.work;
            return true;
        });
        EXPECT_EQ(frames, 600);
        // 600 frames at 60 per second take 10 s, plus at most one oversleep: not one per frame.
        double seconds = duration<double>(clock.now.time_since_epoch()).count();
        double fps = 600 / duration<double>(clock.wakes.back().time_since_epoch()).count();
        EXPECT_NEAR(seconds, 10.0, 0.01 + duration<double>(c.oversleep + c.work).count());
        EXPECT_NEAR(fps, 60.0, 0.1);
    }
}

TEST(FramePacing, ALoopFarBehindStartsAgainFromNowInsteadOfRushing) {
    using namespace std::chrono;
    QuietApp app;
    eng::Director::getInstance()->setAnimationInterval(1.0f / 60);
    FakeClock clock;
    int frame = 0;
    std::vector<float> dts;
    eng::headless::runFrames(app, clock.options(20), [&](float dt) {
        dts.push_back(dt);
        if (++frame == 5) clock.now += seconds(1);  // one frame stalls for a second
        return true;
    });
    ASSERT_EQ(dts.size(), 20u);
    // After the stall no burst of zero-length frames: every later frame waits its period.
    for (size_t i = 6; i < dts.size(); ++i) EXPECT_NEAR(dts[i], 1.0f / 60, 0.002f) << i;
}
