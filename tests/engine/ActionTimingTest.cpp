// When actions take their steps: the first one in the action pass after the start,
// exact ends, time carried through sequences, repeats and groups.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eng/Actions.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Node.h"
#include "eng/Scene.h"
#include "eng/Scheduler.h"

using namespace eng;

namespace {

// Fixture that counts its frames, so a test can compare the frame an action was started in with
// the one it first ran in. Its members are public because the arranging lambdas, which are not
// part of the class, step frames and reach the scene through it.
class ActionTiming : public ::testing::Test {
public:
    void SetUp() override {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        node = Node::create();
        // Gives the node an area for the touch case, whose tap at (50, 50) is meant to land on it.
        // That is also why the position is put back to the origin after each case.
        node->setContentSize(Size(100, 100));
        scene->addChild(node);
    }
    // Runs one frame and numbers it, so callbacks can tell which frame they ran in.
    void frame(float dt = headless::kFrame) {
        // Counted before the step, so a callback inside the frame reads that frame's own number.
        ++frameNo;
        headless::step(dt);
    }
    // Frames until the node has no running action; -1 when it never gets there.
    int framesUntilDone(float dt, int limit = 5000) {
        // The pass that ends the action is included, so even an action without duration gives 1.
        // The default limit of 5000 leaves room for the longest case here, 3600 frames.
        for (int n = 1; n <= limit; ++n) {
            frame(dt);
            if (node->getNumberOfRunningActions() == 0) return n;
        }
        return -1;
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
    int frameNo = 0;
};

// ---- first step ---------------------------------------------------------------------------

struct StartCase {
    // Labels the case in a failure message.
    const char* name;
    // Arranges for `start` to be called from some place; frames run until it was.
    std::function<void(ActionTiming&, Node*, std::function<void()> start)> arrange;
};

TEST_F(ActionTiming, FirstStepIsTheActionPassAfterTheStart) {
    const std::vector<StartCase> cases = {
        {"between frames", [](ActionTiming&, Node*, std::function<void()> start) { start(); }},
        {"inside a touch handler",
         [](ActionTiming&, Node* n, std::function<void()> start) {
             auto* l = TouchListener::create();
             l->onTouchBegan = [start](Touch*) { start(); return true; };
             Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, n);
             headless::tap(Vec2(50, 50));
         }},
        {"inside a selector",
         [](ActionTiming& t, Node* n, std::function<void()> start) {
             // The three frames give the selector time to fire; the test then runs more only if
             // the pass after the start has not come yet.
             n->scheduleOnce([start](float) { start(); }, "start", 0);
             for (int i = 0; i < 3; ++i) t.frame();
         }},
        {"inside a per-frame update",
         [](ActionTiming& t, Node*, std::function<void()> start) {
             auto* sch = Director::getInstance()->getScheduler();
             // Takes itself off after its first call, so the action is started once although three
             // frames run.
             sch->scheduleUpdate(t.scene, 0, [sch, s = t.scene, start](float) { start(); sch->unscheduleUpdate(s); }, false);
             for (int i = 0; i < 3; ++i) t.frame();
         }},
        {"inside another action's call",
         [](ActionTiming& t, Node* n, std::function<void()> start) {
             // The hardest place: the start happens while the action pass is under way, and the
             // new actions must still wait for the next frame's pass.
             n->runAction(CallFunc::create([start] { start(); }));
             for (int i = 0; i < 3; ++i) t.frame();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // If the start is never called, -1 makes the waiting loop below end at once and the
        // assertion after it report the case.
        int startedIn = -1, ranIn = -1;
        float xAtFirstRun = 0;
        Node* n = node;
        // Copied into listeners and callbacks, but the results are captured by reference, so they
        // are written straight into this round's variables.
        auto start = [&, n] {
            startedIn = frameNo;  // during a frame: that frame; between: the last one run
            n->runAction(Sequence::create({MoveBy::create(1.0f, Vec2(60, 0)), CallFunc::create([] {})}));
            // Started after the move, so it runs after it in the same pass and sees the position
            // the move's first step left: 60 a second for 1/60 s is 1.
            n->runAction(CallFunc::create([&, n] { ranIn = frameNo; xAtFirstRun = n->getPositionX(); }));
        };
        const float x0 = n->getPositionX();
        // Runs anything from no frame to three, depending on the place, so the test goes by the
        // recorded frame number and not by a fixed count.
        c.arrange(*this, n, start);
        while (frameNo < startedIn + 1) frame();
        ASSERT_NE(startedIn, -1);
        EXPECT_EQ(ranIn, startedIn + 1);
        EXPECT_NEAR(xAtFirstRun - x0, 1.0f, 1e-4) << "the first pass adds its whole dt";
        // The move lasts 60 frames and would otherwise still be pushing the node during the next
        // case.
        n->stopAllActions();
        n->setPosition(0, 0);
    }
}

// ---- exact ends ---------------------------------------------------------------------------

struct EndCase {
    const char* name;
    // Builds the action when its case runs, after the node has been put back to the starting
    // values.
    std::function<Action*()> make;
    float dt;
    // An example: 0.2 s in steps of 0.07 s has 0.14 after two passes and 0.21 after three, so it
    // ends in the third. A duration of 0 still needs one pass.
    int frames;  // the pass where elapsed reaches duration - 1e-6
    std::function<void(Node*)> check;
};

TEST_F(ActionTiming, IntervalEndsExactlyOnItsValueInThePassThatReachesItsDuration) {
    const float f = headless::kFrame;
    // The last two cases stand on either side of the 1e-6 slack: 0.0999995 is 5e-7 short of 0.1
    // and ends in one pass, 0.099998 is 2e-6 short and needs a second. The 60 s delay tests the
    // sum of many steps: floats near 60 lie about 3.8e-6 apart, more than the slack, so elapsed
    // time added up in plain floats could miss pass 3600.
    const std::vector<EndCase> cases = {
        {"move to, 1/60 s steps", [] { return MoveTo::create(0.15f, Vec2(0.3f, 0.7f)); }, f, 9,
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.3f, 0.7f)); }},
        {"move by, steps that do not divide it", [] { return MoveBy::create(0.2f, Vec2(0.1f, -33.3f)); }, 0.07f, 3,
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.1f, 0.1f) + Vec2(0.1f, -33.3f)); }},
        {"scale to per axis", [] { return ScaleTo::create(0.1f, 1.95f, 1.5f); }, f, 6,
         [](Node* n) { EXPECT_EQ(n->getScaleX(), 1.95f); EXPECT_EQ(n->getScaleY(), 1.5f); }},
        {"rotate by", [] { return RotateBy::create(0.5f, 123.4f); }, f, 30,
         [](Node* n) { EXPECT_EQ(n->getRotation(), 10.0f + 123.4f); }},
        {"rotate to with duration 0", [] { return RotateTo::create(0, 90); }, f, 1,
         [](Node* n) { EXPECT_EQ(n->getRotation(), 90.0f); }},
        {"fade to", [] { return FadeTo::create(1.0f, 77); }, f, 60, [](Node* n) { EXPECT_EQ(n->getOpacity(), 77); }},
        {"a 60 s delay at 1/60 s", [] { return DelayTime::create(60); }, f, 3600, [](Node*) {}},
        {"move by with duration 0", [] { return MoveBy::create(0, Vec2(5, 5)); }, f, 1,
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(5.1f, 5.1f)); }},
        {"a step half a microsecond short of the duration ends it",
         [] { return MoveTo::create(0.1f, Vec2(4, 4)); }, 0.0999995f, 1,
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(4, 4)); }},
        {"a step two microseconds short leaves it a pass more", [] { return MoveTo::create(0.1f, Vec2(4, 4)); },
         0.099998f, 2, [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(4, 4)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts away from 0 so that a relative move has to add to something. The expected value
        // is written as the same float sum, which allows an exact comparison.
        node->setPosition(0.1f, 0.1f);
        node->setScale(1);
        node->setRotation(10);
        node->setOpacity(255);
        node->runAction(c.make());
        // Too many passes are as wrong as too few, so the count is compared before the end value.
        EXPECT_EQ(framesUntilDone(c.dt), c.frames);
        c.check(node);
    }
}

// ---- sequences ----------------------------------------------------------------------------

TEST_F(ActionTiming, SequenceCarriesSurplusIntoItsNextMemberInTheSamePass) {
    std::vector<std::string> calls;
    auto note = [&](const char* s) { return CallFunc::create([&calls, s] { calls.push_back(s); }); };
    node->runAction(Sequence::create({MoveBy::create(0.1f, Vec2(10, 0)), note("a"), MoveBy::create(0.1f, Vec2(10, 0)),
                                      note("b"), note("c")}));
    // The first move uses 0.1 s of the step, the call takes none, and the remaining 0.05 s go into
    // the second move: 10 + 5 = 15.
    frame(0.15f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 15) << "one and a half moves";
    EXPECT_EQ(calls, std::vector<std::string>{"a"}) << "the instant between them ran in the pass that reached it";
    // Brings the second move to exactly its end, and both calls behind it run in the same pass.
    frame(0.05f);
    EXPECT_EQ(node->getPositionX(), 20);
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTiming, PopInReachesEachScaleExactlyAtTheEndOfItsStep) {
    node->setScale(0.2f);
    // Each step takes 9 frames. The second one starts from the 1.1 that the first one reached, so
    // any error at the join would carry on into it.
    node->runAction(Sequence::create({ScaleTo::create(0.15f, 1.1f), ScaleTo::create(0.15f, 1.0f)}));
    for (int i = 0; i < 4; ++i) frame();
    // Four ninths of the way from 0.2 to 1.1 is 0.6.
    EXPECT_NEAR(node->getScale(), 0.2f + 0.9f * 4 / 9, 1e-5);
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(node->getScale(), 1.1f);
    EXPECT_EQ(node->getScaleY(), 1.1f);
    // One frame before the end the scale is 1.1 - 0.1 * 8 / 9, about 1.011, so it must still be
    // above 1.
    for (int i = 0; i < 8; ++i) frame();
    EXPECT_GT(node->getScale(), 1.0f);
    frame();
    EXPECT_EQ(node->getScale(), 1.0f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTiming, InstantMembersOnlyAllRunInOnePass) {
    int n = 0;
    auto count = [&] { return CallFunc::create([&n] { ++n; }); };
    node->runAction(Sequence::create({count(), Place::create(Vec2(7, 8)), count(), count()}));
    // Three calls from the sequence and three from this repeat make the 6, all in one frame. A
    // counted repeat of an instant runs out its rounds at once, unlike the endless one further
    // down.
    node->runAction(Repeat::create(count(), 3));
    frame();
    EXPECT_EQ(n, 6);
    EXPECT_EQ(node->getPosition(), Vec2(7, 8));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// ---- repeats and groups -------------------------------------------------------------------

TEST_F(ActionTiming, RepeatsRestartFromTheTargetAndNeverDrift) {
    // Three rounds of 6 frames. Each starts from where the node then is, so the offsets add up to
    // 30 instead of returning to the first start.
    node->runAction(Repeat::create(MoveBy::create(0.1f, Vec2(10, 0)), 3));
    EXPECT_EQ(framesUntilDone(headless::kFrame), 18);
    EXPECT_EQ(node->getPositionX(), 30);

    // A bounce, as an arrow over a selected fighter: 40 half-bounces later it is home.
    node->setPosition(0, 0);
    node->runAction(RepeatForever::create(
        Sequence::create({MoveBy::create(0.25f, Vec2(0, 30)), MoveBy::create(0.25f, Vec2(0, -30))})));
    // 15 frames are 0.25 s, the top of the bounce. The 585 after them make 600, or 10 s: 40 halves
    // of 15 frames, ending at the bottom. The comparison is exact, so neither time nor position
    // may drift.
    for (int i = 0; i < 15; ++i) frame();
    EXPECT_EQ(node->getPositionY(), 30);
    for (int i = 0; i < 585; ++i) frame();
    EXPECT_EQ(node->getPositionY(), 0);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTiming, RepeatForeverCarriesSurplusAndRunsATimelessRoundOncePerPass) {
    int calls = 0;
    // A round that takes no time uses up none of the step, so going on while time is left would
    // never end. One round a pass is the rule, giving 3 calls in 3 frames.
    node->runAction(RepeatForever::create(CallFunc::create([&] { ++calls; })));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(calls, 3);

    node->stopAllActions();
    node->runAction(RepeatForever::create(MoveBy::create(0.1f, Vec2(10, 0))));
    // 0.25 s over rounds of 0.1 s is two whole rounds, 20, and half of a third, 5.
    frame(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 25) << "two rounds and a half in one pass";
}

TEST_F(ActionTiming, SpawnLastsAsLongAsItsLongestMemberAndPassesOnTheRest) {
    node->setOpacity(200);
    bool called = false;
    // The fade is over after half of the move. The group must leave it at its end and keep
    // stepping the move, and the call may run only when both are finished.
    node->runAction(Sequence::create({Spawn::create({MoveBy::create(0.5f, Vec2(0, 40)), FadeOut::create(0.25f)}),
                                      CallFuncN::create([&](Node* n) { called = n->getPositionY() == 40; })}));
    frame(0.25f);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_FLOAT_EQ(node->getPositionY(), 20);
    EXPECT_FALSE(called);
    // Total time is 0.55 s against a group of 0.5 s. The surplus reaches the call in this pass,
    // and the call already sees the final height of 40.
    frame(0.3f);
    EXPECT_TRUE(called) << "the call after the group ran in the pass that ended it";
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

// ---- easing ---------------------------------------------------------------------------------

TEST(ElasticOut, CurveValues) {
    struct Case {
        float t, f;
    };
    // The values fit 2^(-10t) * sin((t - 0.075) * 2pi / 0.3) + 1. At 0.15 the sine is 1 and the
    // result is 2^-1.5 + 1 = 1.3535534; at 0.3 the sine is -1 and it is 1 - 1/8 = 0.875.
    for (const Case c : {Case{0, 0}, Case{0.075f, 1}, Case{0.15f, 1.3535534f}, Case{0.3f, 0.875f},
                         Case{0.5f, 1.015625f}, Case{1, 1}}) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(EaseElasticOut::curve(c.t), c.f, 2e-6);
    }
    // The formula alone would give about 1.0005 here, so the end needs a value of its own. Without
    // it an eased action would stop slightly beyond its target.
    EXPECT_EQ(EaseElasticOut::curve(1), 1.0f);
}

TEST_F(ActionTiming, ElasticSpringOvershootsAndEndsOnItsScale) {
    node->setScale(0.8f);
    // Multiplied in double and narrowed once, so that the action and the final comparison use the
    // very same float.
    const float up = static_cast<float>(0.8 * 1.1);
    node->runAction(EaseElasticOut::create(ScaleTo::create(0.5f, up)));
    float highest = 0;
    int frames = 0;
    // The limit keeps the test from hanging if the spring never ends; the frame count below then
    // fails.
    while (node->getNumberOfRunningActions() > 0 && frames < 100) {
        frame();
        ++frames;
        highest = std::max(highest, node->getScale());
    }
    EXPECT_EQ(frames, 30);
    // The peak falls on frame 4, where the curve is about 1.373: 0.8 + 0.08 * 1.373 is about 0.91,
    // some 0.03 above the target of 0.88.
    EXPECT_GT(highest, up + 0.02f);
    EXPECT_EQ(node->getScale(), up);
}

} // namespace
