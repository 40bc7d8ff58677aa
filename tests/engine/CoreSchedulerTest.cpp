/*
 * Checks when timed callbacks, per-frame updates and posted calls run, by stepping the director
 * and recording what fired. Selectors belong to a node and gather time while it is in the running
 * scene; updates are registered straight with the scheduler for a target and a priority; posts
 * wait in a queue for the next frame. The callbacks write into locals of the test by reference, so
 * those locals must outlive the steps. Where a test takes more than one step, nodes without a
 * parent are held by a RefPtr or a retain, since the pool is drained along the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Node.h"
#include "eng/Scene.h"
#include "eng/Scheduler.h"

using namespace eng;

namespace {
Scene* runScene() {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    return s;
}
} // namespace

// The interval matches the step exactly, so a rounding error must not push a firing into the
// following frame.
TEST(Selectors, IntervalEqualToFramePeriodFiresEveryFrame) {
    Scene* s = runScene();
    std::vector<float> got;
    s->schedule([&](float dt) { got.push_back(dt); }, "tick", 1.0f / 60);
    headless::stepFrames(5);
    ASSERT_EQ(got.size(), 5u);
    for (float dt : got) EXPECT_NEAR(dt, 1.0f / 60, 1e-6);
}

TEST(Selectors, IntervalZeroFiresEveryFrameAndOnceFiresOnce) {
    Scene* s = runScene();
    int every = 0, once = 0;
    s->schedule([&](float) { ++every; }, "every", 0);
    s->scheduleOnce([&](float) { ++once; }, "once", 0);
    headless::stepFrames(3);
    EXPECT_EQ(every, 3);
    EXPECT_EQ(once, 1);
    // A one-time selector removes itself after firing.
    EXPECT_FALSE(s->isScheduled("once"));
}

TEST(Selectors, GatheredTimeIsPassedAndReschedulingRestarts) {
    Scene* s = runScene();
    std::vector<float> got;
    s->schedule([&](float dt) { got.push_back(dt); }, "beat", 0.5f);
    // Half a second is 30 frames. The 31st makes sure the firing has happened and is far from the
    // second one at frame 60.
    headless::stepFrames(31);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0], 0.5f, 1e-4);
    headless::stepFrames(20);
    // By now 21 of the 30 frames towards the second firing have passed. Scheduling under the same
    // name discards them, so the next 29 frames stay silent and the 30th fires.
    s->schedule([&](float dt) { got.push_back(dt); }, "beat", 0.5f);
    headless::stepFrames(29);
    EXPECT_EQ(got.size(), 1u) << "the count restarted on re-schedule";
    headless::stepFrames(1);
    EXPECT_EQ(got.size(), 2u);
}

TEST(Selectors, NodeOutsideTheRunningSceneGainsNoTime) {
    runScene();
    Node* n = Node::create();
    // The node has no parent yet, and the steps below would otherwise drain its only reference.
    n->retain();
    int fired = 0;
    n->schedule([&](float) { ++fired; }, "t", 0);
    headless::stepFrames(3);
    EXPECT_EQ(fired, 0);
    Director::getInstance()->getRunningScene()->addChild(n);
    headless::stepFrames(2);
    // Two frames on stage give two firings: the three frames spent outside were not saved up.
    EXPECT_EQ(fired, 2);
    n->removeFromParent();
    n->release();
}

namespace {
// A plain object with a per-frame update that can destroy itself, like a connection.
struct SelfDestroying : Ref {
    static int alive;
    SelfDestroying() { ++alive; }
    ~SelfDestroying() override { --alive; Director::getInstance()->getScheduler()->unscheduleAllForTarget(this); }
};
int SelfDestroying::alive = 0;
} // namespace

TEST(Updates, TargetDestroyedInsideItsOwnUpdateAndAnotherAddedMeanwhile) {
    auto* sch = Director::getInstance()->getScheduler();
    // Made with new and so not in the pool: the release in the update takes the last reference and
    // destroys it on the spot.
    auto* a = new SelfDestroying;
    std::vector<std::string> order;
    Ref* b = nullptr;
    sch->scheduleUpdate(a, 0, [&](float) {
        order.push_back("a");
        b = new SelfDestroying;
        // The priority of -5 would place b ahead of a, but a target added during a pass is left
        // out of that pass.
        sch->scheduleUpdate(b, -5, [&](float) { order.push_back("b"); }, false);
        a->release();  // destroyed inside its own update
    }, false);
    headless::step();
    EXPECT_EQ(order, std::vector<std::string>{"a"}) << "b waits for the next frame";
    headless::step();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SelfDestroying::alive, 1);
    b->release();
    EXPECT_EQ(SelfDestroying::alive, 0);
}

// y runs first with -1; x and z share priority 0 and follow in the order they were registered. A
// single step is enough, and the pool keeps the nodes alive through its updates.
TEST(Updates, RunInAscendingPriorityThenRegistrationOrder) {
    auto* sch = Director::getInstance()->getScheduler();
    Node* x = Node::create();
    Node* y = Node::create();
    Node* z = Node::create();
    std::string order;
    sch->scheduleUpdate(x, 0, [&](float) { order += 'x'; }, false);
    sch->scheduleUpdate(y, -1, [&](float) { order += 'y'; }, false);
    sch->scheduleUpdate(z, 0, [&](float) { order += 'z'; }, false);
    headless::step();
    EXPECT_EQ(order, "yxz");
}

TEST(Updates, OneAddedDuringAPassTakesItsPriorityPlaceFromTheNextFrame) {
    auto* sch = Director::getInstance()->getScheduler();
    RefPtr<Node> x(Node::create()), y(Node::create()), w(Node::create());
    std::string order;
    bool added = false;
    sch->scheduleUpdate(x.get(), 0, [&](float) {
        order += 'x';
        // The flag lets this happen in the first pass only. Otherwise each pass would register w
        // anew.
        if (!added) sch->scheduleUpdate(w.get(), -1, [&](float) { order += 'w'; }, false);
        added = true;
    }, false);
    sch->scheduleUpdate(y.get(), 1, [&](float) { order += 'y'; }, false);
    headless::step();
    headless::step();
    // The first literal is the first frame, in which w is not yet called; the second is the next
    // frame, with w ahead of x because of its priority of -1.
    EXPECT_EQ(order, "xy" "wxy");
}

TEST(Posts, RunAtTheStartOfTheNextFrameInPostingOrder) {
    std::string order;
    // Posting comes from another thread while the callbacks run later inside the step. The join
    // makes sure that both posts are queued before they are counted.
    std::thread t([&] {
        Director::getInstance()->post([&] { order += '1'; });
        Director::getInstance()->post([&] { order += '2'; });
    });
    t.join();
    EXPECT_EQ(Director::getInstance()->pendingPosts(), 2u);
    headless::step();
    EXPECT_EQ(order, "12");
}

// With an interval of 0.1 the threshold is 0.099: a step of 0.0995 reaches it at once, while
// 0.0985 falls short and fires on the second pass with 0.197 gathered.
TEST(Selectors, FireWhenTheGatheredTimeReachesTheIntervalLessOneMillisecond) {
    struct Case {
        const char* what;
        float interval, dt;
        int passesToFire;
    };
    const Case cases[] = {
        {"half a millisecond short fires", 0.1f, 0.0995f, 1},
        {"a millisecond and a half short waits a pass", 0.1f, 0.0985f, 2},
        {"a whole interval fires", 0.25f, 0.25f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* s = runScene();
        int fired = 0, firstAt = 0;
        s->schedule([&](float) { ++fired; }, "t", c.interval);
        // Stops after three passes, so a selector that does not fire leaves firstAt at 0 and fails
        // the check instead of looping on.
        for (int pass = 1; pass <= 3 && fired == 0; ++pass) {
            headless::step(c.dt);
            if (fired) firstAt = pass;
        }
        EXPECT_EQ(firstAt, c.passesToFire);
        Director::getInstance()->reset();
    }
}

// A delay takes the place of the first interval: 0.2 seconds fire at pass 2, then every five
// passes, at 7 and 12. Without a delay the first firing waits a full interval, and a repeat count
// of 2 means two more after it: passes 2, 4 and 6.
TEST(Selectors, ADelayComesOnceAndARepeatCountEnds) {
    // Steps of 0.1 s; the passes in which the selector fires.
    struct Case {
        const char* what;
        float interval;
        unsigned repeat;
        float delay;
        std::vector<int> passes;
    };
    const Case cases[] = {
        {"a delay of 0.2, then every 0.5", 0.5f, Scheduler::kRepeatForever, 0.2f, {2, 7, 12}},
        {"two repeats after the first: three firings", 0.2f, 2, 0, {2, 4, 6}},
        {"no repeat: once after its delay", 0.5f, 0, 0.3f, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* s = runScene();
        std::vector<int> passes;
        int pass = 0;
        s->schedule([&](float) { passes.push_back(pass); }, "t", c.interval, c.repeat, c.delay);
        // The callback reads pass by reference, so the loop must count in the outer variable.
        // Running on to 14 also shows that the counted cases stay silent once they are done.
        for (pass = 1; pass <= 14; ++pass) headless::step(0.1f);
        EXPECT_EQ(passes, c.passes);
        Director::getInstance()->reset();
    }
}

// A target has one update at a time. The second call for a drops the callback that would add 'A'
// and moves a from after b to before it.
TEST(Updates, SchedulingAgainReplacesTheUpdateAndItsPriority) {
    auto* sch = Director::getInstance()->getScheduler();
    Node* a = Node::create();
    Node* b = Node::create();
    std::string order;
    sch->scheduleUpdate(a, 5, [&](float) { order += 'A'; }, false);  // replaced below
    sch->scheduleUpdate(b, 0, [&](float) { order += 'b'; }, false);
    sch->scheduleUpdate(a, -5, [&](float) { order += 'a'; }, false);
    headless::step();
    EXPECT_EQ(order, "ab");
}

TEST(Updates, SeveralAddedDuringAPassKeepTheirRegistrationOrderAmongEqualPriorities) {
    auto* sch = Director::getInstance()->getScheduler();
    RefPtr<Node> x(Node::create()), y(Node::create()), z(Node::create());
    std::string order;
    sch->scheduleUpdate(x.get(), 0, [&](float) {
        order += 'x';
        // Keeps the second pass from registering y and z again.
        if (!sch->hasUpdate(y.get())) {
            sch->scheduleUpdate(y.get(), 0, [&](float) { order += 'y'; }, false);
            sch->scheduleUpdate(z.get(), 0, [&](float) { order += 'z'; }, false);
        }
    }, false);
    headless::step();
    headless::step();
    // The first frame gives "x" alone and the second "xyz": the late arrivals share priority 0
    // with x and line up behind it in the order they were added.
    EXPECT_EQ(order, "xxyz");
}
