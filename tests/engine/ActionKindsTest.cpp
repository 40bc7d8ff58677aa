// What the kinds of action do to their target, and how they survive the target
// being removed, cleaned up or run again.
#include <gtest/gtest.h>

#include <vector>

#include "eng/ActionManager.h"
#include "eng/Actions.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Node.h"
#include "eng/Scene.h"

using namespace eng;

namespace {

// A node that reports its death.
struct Mortal : Node {
    // The flag must outlive the node, because the destructor writes through this pointer.
    explicit Mortal(bool* dead) : dead_(dead) {}
    ~Mortal() override { *dead_ = true; }
    bool* dead_;
};

// Gives each test a running scene with one plain node in it. Both pointers are raw: the director
// keeps the scene and the scene keeps the node, so a test that takes a node out of the tree must
// hold it itself to use it afterwards.
class ActionKinds : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Scene::create();
        // The scene has to be the running one. Actions on a node outside it are held, and the
        // frames a test steps would then change nothing.
        Director::getInstance()->runWithScene(scene);
        node = Node::create();
        scene->addChild(node);
    }
    // A node owned only by the scene since an earlier frame (the pool no longer holds it).
    Node* settledMortal(bool* dead) {
        auto* n = makeAutoreleased<Mortal>(dead);
        scene->addChild(n);
        // Ends the frame in which the node was made, so that the pool lets go and the scene's
        // reference is the last. Otherwise a later removal would not destroy the node at the
        // moment the tests check.
        headless::step();
        return n;
    }
    Scene* scene = nullptr;
    Node* node = nullptr;
};

// ---- appearance ---------------------------------------------------------------------------

TEST_F(ActionKinds, FadesStartFromTheCurrentOpacityAndTouchNothingElse) {
    struct Case {
        const char* name;
        uint8_t from;
        // A factory rather than a ready action, so each case builds its own just before running
        // it. Lambdas without captures convert to this plain function pointer.
        FiniteTimeAction* (*make)();
        uint8_t half, end;
    };
    // The halfway values are start + (end - start) / 2, rounded: fading in from 100 gives 100 +
    // 155 / 2 = 177.5, stored as 178. Starting at 100 instead of 0 or 255 shows that the fade
    // reads the node's opacity when it starts.
    const Case cases[] = {
        {"fade out", 100, []() -> FiniteTimeAction* { return FadeOut::create(0.5f); }, 50, 0},
        {"fade in", 100, []() -> FiniteTimeAction* { return FadeIn::create(0.5f); }, 178, 255},
        {"fade to, downwards", 200, []() -> FiniteTimeAction* { return FadeTo::create(0.5f, 100); }, 150, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->setOpacity(c.from);
        node->runAction(c.make());
        // 15 frames of 1/60 s are 0.25 s, half of the fade; the next 15 finish it.
        headless::stepFrames(15);
        EXPECT_EQ(node->getOpacity(), c.half);
        headless::stepFrames(15);
        EXPECT_EQ(node->getOpacity(), c.end);
        EXPECT_TRUE(node->isVisible());
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionKinds, AnElasticFadeIsHeldInsideTheOpacityRangeWhileItOvershoots) {
    // 0.15 s into a 1 s elastic-out ease the curve stands at about 1.35: past either end.
    struct Case {
        const char* name;
        uint8_t from, to;
    };
    // At 1.35 the fade in would reach about 345 and the fade out about -90. Neither fits a
    // uint8_t: 345 would wrap round to 89, so the value must be clamped before it is stored.
    const Case cases[] = {{"fade in", 0, 255}, {"fade out", 255, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        node->setOpacity(c.from);
        node->runAction(EaseElasticOut::create(FadeTo::create(1.0f, c.to)));
        headless::stepFrames(9);
        EXPECT_EQ(node->getOpacity(), c.to);
        // Runs past the end of the ease, where the curve has settled on 1, to show that clamping
        // on the way did not shift the final value.
        headless::advance(1.0f);
        EXPECT_EQ(node->getOpacity(), c.to);
    }
}

// The fade lasts 12 frames, so visibility is asked once halfway and once at opacity 0.
TEST_F(ActionKinds, NodeFadingOutStillCountsAsVisible) {
    node->runAction(FadeOut::create(0.2f));
    headless::stepFrames(6);
    EXPECT_TRUE(node->isVisibleInTree());
    headless::stepFrames(6);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_TRUE(node->isVisibleInTree()) << "only the opacity fades";
}

TEST_F(ActionKinds, HideShowAndPlaceActWhenReached) {
    // Instant members take no time. Hide runs in the first pass and the delay already uses that
    // pass's 1/60 s, so its 0.1 s are over in the sixth pass, where Show and Place both run.
    node->runAction(Sequence::create({Hide::create(), DelayTime::create(0.1f), Show::create(),
                                      Place::create(Vec2(12, 34))}));
    headless::step();
    EXPECT_FALSE(node->isVisible());
    headless::stepFrames(4);
    EXPECT_FALSE(node->isVisible());
    headless::step();
    EXPECT_TRUE(node->isVisible());
    EXPECT_EQ(node->getPosition(), Vec2(12, 34));
}

TEST_F(ActionKinds, RotateToTakesTheShorterWayAndEndsOnTheAskedAngle) {
    struct Case {
        float from, to, halfway;
    };
    // The turn is the difference brought into (-180, 180]. From 350 to 10 it is +20, passing 360;
    // from 720 to 30 it is -690 + 720 = +30, passing 735. An exact half turn goes upwards, so both
    // 0 to -180 and 90 to -90 add 180.
    const Case cases[] = {
        {0, 90, 45},     {350, 10, 360},   {10, 350, 0},      {0, 180, 90},
        {0, -180, 90},   {90, -90, 180},   {720, 30, 735},    {-170, 170, -180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        node->setRotation(c.from);
        node->runAction(RotateTo::create(0.5f, c.to));
        headless::stepFrames(15);
        EXPECT_NEAR(node->getRotation(), c.halfway, 1e-3);
        headless::stepFrames(15);
        // The end is the asked angle itself, not the start plus the turn: 350 to 10 finishes on 10
        // and not on 370, so the comparison is exact.
        EXPECT_EQ(node->getRotation(), c.to);
    }
}

TEST_F(ActionKinds, ScaleToSetsTheAxesWithoutTheUniformSetter) {
    // A button keeps its base scale in its uniform setter; springing must not move it.
    struct Button : Node {
        // Records what passes through the virtual setter, so a call from the action would show up
        // as a changed base.
        void setScale(float s) override { base = s; Node::setScale(s); }
        float base = 1;
    };
    auto* b = makeAutoreleased<Button>();
    scene->addChild(b);
    b->setScale(0.8f);
    // After 6 frames the scale is 0.88 while base still holds the 0.8 set by hand, so the action
    // wrote the axes by another way than setScale(float).
    b->runAction(ScaleTo::create(0.1f, 0.88f));
    headless::stepFrames(6);
    EXPECT_EQ(b->getScale(), 0.88f);
    EXPECT_EQ(b->base, 0.8f);
}

// ---- control ------------------------------------------------------------------------------

TEST_F(ActionKinds, StopGetAndCountByTag) {
    constexpr int kSpring = 0x5B0A7001;
    // Replaces a running spring by a new one. The old one is stopped first, since two scale
    // actions on one node would both write its scale; the tag is set before the start so that the
    // next call can find this one.
    auto spring = [&](float to) {
        if (node->getActionByTag(kSpring)) node->stopActionByTag(kSpring);
        Action* a = EaseElasticOut::create(ScaleTo::create(0.5f, to));
        a->setTag(kSpring);
        node->runAction(a);
        return a;
    };
    node->runAction(MoveBy::create(1, Vec2(10, 0)));  // untagged, must survive
    Action* press = spring(1.1f);
    EXPECT_EQ(node->getActionByTag(kSpring), press);
    headless::stepFrames(3);
    Action* release = spring(1.0f);  // a quick tap: the press is cut short
    EXPECT_EQ(node->getActionByTag(kSpring), release);
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    // The untagged move is still running, yet a lookup by the invalid tag must not return it.
    EXPECT_EQ(node->getActionByTag(Action::kInvalidTag), nullptr);
    // The release needs 30 frames and ends, while the move has used 33 of its 60 and is the one
    // action left.
    headless::stepFrames(30);
    EXPECT_EQ(node->getScale(), 1.0f);
    EXPECT_EQ(node->getActionByTag(kSpring), nullptr);
    node->stopActionByTag(kSpring);  // nothing left with the tag: harmless
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionKinds, ActionsOnADetachedNodeStartWhenItEnters) {
    Node* n = Node::create();
    RefPtr<Node> owner(n);  // its actions do not keep it alive across frames
    // The move covers 30 in 30 frames, 1 a frame, so the position below tells how many passes have
    // reached it.
    n->runAction(MoveBy::create(0.5f, Vec2(30, 0)));
    headless::stepFrames(5);
    EXPECT_EQ(n->getPositionX(), 0) << "held while outside the running scene";
    scene->addChild(n);
    headless::step();
    EXPECT_FLOAT_EQ(n->getPositionX(), 1);

    // Removed without clean-up it is held again, and goes on where it stopped.
    n->retain();
    // False keeps the actions on the node; with clean-up they would be stopped, as in the next
    // test.
    n->removeFromParentAndCleanup(false);
    headless::stepFrames(5);
    EXPECT_FLOAT_EQ(n->getPositionX(), 1);
    scene->addChild(n);
    n->release();
    // One frame was used before the removal, so 29 more complete the 30. The 5 frames spent
    // outside the scene do not count.
    headless::stepFrames(29);
    EXPECT_EQ(n->getPositionX(), 30);
}

TEST_F(ActionKinds, CleanupOfTheTargetStopsItsActions) {
    Node* n = Node::create();
    // The scene's reference goes with the removal, and the node is used and added again after it.
    n->retain();
    scene->addChild(n);
    int calls = 0;
    n->runAction(Sequence::create({DelayTime::create(0.1f), CallFunc::create([&] { ++calls; })}));
    n->runAction(MoveBy::create(1, Vec2(60, 0)));
    headless::stepFrames(2);
    n->removeFromParent();
    EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    scene->addChild(n);
    // 20 frames are well past the 0.1 s delay, so a sequence that had survived would have made its
    // call. The move stays at the 2 it had reached in two frames.
    headless::stepFrames(20);
    EXPECT_EQ(calls, 0);
    EXPECT_FLOAT_EQ(n->getPositionX(), 2);
    n->release();
}

TEST_F(ActionKinds, RetainedActionRunsAgainFromTheTargetsState) {
    // Held by the test, because a finished action is dropped by its target and would not last
    // until the next run.
    RefPtr<MoveBy> move(MoveBy::create(0.1f, Vec2(10, 0)));
    node->runAction(move.get());
    headless::stepFrames(6);
    EXPECT_EQ(node->getPositionX(), 10);
    // The start position is read again on each run, so the second one goes from 10 to 20 instead
    // of repeating 0 to 10.
    node->runAction(move.get());
    headless::stepFrames(6);
    EXPECT_EQ(node->getPositionX(), 20);

    // Running it on another node while it runs moves that node only.
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(move.get());
    headless::stepFrames(3);
    // One action object has one target and one elapsed time, so starting it here has to end the
    // run on the first node, which stays at 25, halfway through its third move.
    other->runAction(move.get());
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << "its run on the first node ended";
    headless::stepFrames(3);
    // Three of six frames give 5. Had the old run still been listed, the object would have been
    // stepped twice a frame and stood at 10.
    EXPECT_FLOAT_EQ(other->getPositionX(), 5) << "stepped once per pass, not once per run";
    headless::stepFrames(3);
    EXPECT_EQ(node->getPositionX(), 25);
    EXPECT_EQ(other->getPositionX(), 10);
}

TEST_F(ActionKinds, SequenceRunAgainFromItsOwnCallRestartsCleanly) {
    int rounds = 0;
    // Declared before the sequence is built so that the call can capture it by reference. It is
    // still empty then, and is filled before the first run.
    RefPtr<Sequence> seq;
    seq.reset(Sequence::create({MoveBy::create(0.1f, Vec2(10, 0)), CallFunc::create([&] {
                                    // Restarts the sequence from inside its own step. Rounds one
                                    // and two stop here after moving x by 10; the third does not
                                    // restart and goes on to the vertical move, which gives (30,
                                    // 10).
                                    if (++rounds < 3) node->runAction(seq.get());
                                }),
                                MoveBy::create(0.1f, Vec2(0, 10))}));
    node->runAction(seq.get());
    for (int i = 0; i < 40; ++i) {
        headless::step();
        // A restart must replace the current run and not add a second one beside it.
        EXPECT_LE(node->getNumberOfRunningActions(), 1u);
    }
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(node->getPosition(), Vec2(30, 10)) << "only the last round went on past its call";
}

TEST_F(ActionKinds, ClonesKeepParametersAndRunOnTheirOwn) {
    Action* original = Sequence::create({MoveBy::create(0.1f, Vec2(10, 0)), RotateBy::create(0.1f, 45)});
    original->setTag(7);
    Action* copy = original->clone();
    // The tag belongs to the one action and is not copied, while the durations and amounts are.
    EXPECT_EQ(copy->getTag(), Action::kInvalidTag);
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(original);
    other->runAction(copy);
    // Each member takes 6 frames, so 12 finish both copies. Sharing state would leave one node
    // short.
    headless::stepFrames(12);
    for (Node* n : {node, other}) {
        EXPECT_EQ(n->getPositionX(), 10);
        EXPECT_EQ(n->getRotation(), 45);
    }
}

TEST(ActionFactories, NullMembersGiveNullAndALogLine) {
    // Must exist before the factories are called, as it counts their lines: five refused calls,
    // one line each.
    LogCapture cap;
    EXPECT_EQ(Sequence::create({MoveBy::create(1, Vec2()), nullptr}), nullptr);
    EXPECT_EQ(Spawn::create({nullptr}), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(EaseElasticOut::create(nullptr), nullptr);
    EXPECT_EQ(cap.lines().size(), 5u);
}

// ---- a target removed from inside the pass --------------------------------------------------

TEST_F(ActionKinds, TargetRemovedFromInsideThePassDiesWhenThePassEnds) {
    // Both ways of removal run in the last step of a 3-frame move, with a further call behind them
    // that must not be reached.
    struct Case {
        const char* name;
        FiniteTimeAction* (*last)(bool* aliveInCall);
    };
    const Case cases[] = {
        {"remove-self", [](bool*) -> FiniteTimeAction* { return RemoveSelf::create(); }},
        {"a call with the node that removes it",
         [](bool* aliveInCall) -> FiniteTimeAction* {
             return CallFuncN::create([aliveInCall](Node* n) {
                 n->removeFromParent();
                 // Still usable after its removal: the pass holds it.
                 *aliveInCall = n->getParent() == nullptr && n->getPositionY() == 40;
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool dead = false, aliveInCall = false;
        int after = 0;
        Node* n = settledMortal(&dead);
        n->runAction(Sequence::create({MoveBy::create(0.05f, Vec2(0, 40)), c.last(&aliveInCall),
                                       CallFunc::create([&] { ++after; })}));
        // A second, endless action on the same node: clean-up has to stop this one too, or the
        // manager would not be empty at the end.
        n->runAction(RepeatForever::create(RotateBy::create(1, 360)));
        // Two of the move's three frames; the removal happens in the third.
        headless::stepFrames(2);
        EXPECT_FALSE(dead);
        headless::step();
        EXPECT_TRUE(dead) << "the guard's release at the end of the pass is the last";
        EXPECT_EQ(after, 0) << "clean-up stopped the rest of the sequence";
        // Remove-self never sets the flag, so it is checked for the other case only. The
        // std::string compares the text instead of the two pointers.
        if (std::string(c.name) != "remove-self") {
            EXPECT_TRUE(aliveInCall);
        }
        headless::stepFrames(3);
        EXPECT_EQ(Director::getInstance()->getActionManager()->size(), 0u);
    }
}

TEST_F(ActionKinds, CallThatRemovesItsTargetWhileAGroupRuns) {
    bool dead = false;
    Node* n = settledMortal(&dead);
    // The call comes first in the group, so the node is removed and its actions are stopped while
    // the fade is still to be stepped in that same pass. The group must come through this, and the
    // node dies when the pass ends.
    n->runAction(Spawn::create({CallFuncN::create([](Node* t) { t->removeFromParent(); }), FadeOut::create(1)}));
    headless::step();
    EXPECT_TRUE(dead);
}

} // namespace
