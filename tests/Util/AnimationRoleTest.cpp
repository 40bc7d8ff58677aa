/*
 * Plays animation roles on a headless stage and checks which picture, frame index, gathered time
 * and callback count each sequence of time steps leaves behind. The fixture registers the hero and
 * blade sheets with the shared manager, runs a scene, and puts roles into it so that stepping the
 * engine drives their updates. The tests cover frame timing, single and looped plays, refused
 * plays, pausing, flips, and child roles that follow a parent's frame. Some tests add records to
 * the shared manager straight from XML text. Many expected values rest on the fixture's actions,
 * such as a four-frame walk at ten frames per second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "eng/CallFunc.h"
#include "eng/CallFuncN.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace {

class AnimationRoleTest : public ::testing::Test {
protected:
    // Sets the search path before the files are registered by relative name, and starts the scene
    // before a test adds roles to it.
    void SetUp() override {
        eng::FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_FIXTURES) + "/anim"});
        for (const char* name : {"hero", "blade"}) {
            std::string n(name);
            AnimationUtilManager::sharedAnimationUtilManager()->addAnimationFileInfo(
                "animation/" + n + ".png", "animation/" + n + ".plist", "animation/" + n + ".xml");
        }
        scene_ = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene_);
        eng::headless::step(0);  // the scene is on stage from here on
    }

    // A role on stage, so that its per-frame update runs.
    AnimationRole* onStage(const char* name) {
        // The scene's child list holds the role, so a test that calls removeFromParent must not
        // use the raw pointer afterwards.
        AnimationRole* role = AnimationRole::create(name);
        if (role) scene_->addChild(role);
        return role;
    }

    // Each entry is one engine step, so {0.1f, 0.1f} gives two updates and two action passes where
    // {0.2f} gives one of each. Callback tests depend on that difference.
    static void steps(const std::vector<float>& dts) {
        for (float dt : dts) eng::headless::step(dt);
    }

    // The name of the picture a role shows.
    static std::string shown(const AnimationRole* role) {
        // A role without a frame sprite, or with a sprite that has no sprite frame, gives an empty
        // string, so callers can compare names without null checks.
        return role->getSprite() && role->getSprite()->getSpriteFrame() ? role->getSprite()->getSpriteFrame()->getName()
                                                                        : "";
    }

    eng::Scene* scene_ = nullptr;
};

// Each row plays an action, applies its steps and compares index, leftover milliseconds and end
// flag. At rate 10 a frame lasts 100 ms, so 0.25 s passes two frames and leaves 50 ms. A further
// 0.2 s makes 250 ms, which is two more frames: index 4 wraps to 0 in the four-frame walk, again
// with 50 ms left. A loop value of 1 repeats, while 0 and -1 both play once. A single play holds
// its last frame for a full period before it counts as finished, so attack with three frames ends
// at 0.3 s and not at 0.2 s.
TEST_F(AnimationRoleTest, FramesAdvanceAtTheActionsRate) {
    struct Case {
        const char* name;
        const char* action;
        int loop;
        std::vector<float> dts;
        int index;
        float elapsedMs;
        bool finished;
    };
    const std::vector<Case> cases = {
        {"rate 10 loop after 0.25 s", "walk", 1, {0.25f}, 2, 50, false},
        {"rate 10 loop wraps after 0.45 s", "walk", 1, {0.25f, 0.2f}, 0, 50, false},
        {"small steps gather", "walk", 1, {0.04f, 0.04f, 0.04f}, 1, 20, false},
        {"one second at rate 30 over five frames", "spin", 1, {1.0f}, 0, 0, false},
        {"single play ends on its last frame", "attack", -1, {0.1f, 0.1f, 0.1f}, 2, 0, true},
        {"single play overshooting stays on its last frame", "attack", 0, {2.0f}, 2, 0, true},
        {"single play before its end", "attack", -1, {0.25f}, 2, 50, false},
        {"rate 0 loop shows its first frame for ever", "still", 1, {1.0f, 1.0f}, 0, 0, false},
        {"one-frame loop never ends", "stand", 1, {3.0f}, 0, 0, false},
        {"one-frame single play waits one frame period", "stand", -1, {0.05f}, 0, 50, false},
        {"one-frame single play ends after one frame period", "stand", -1, {0.05f, 0.05f}, 0, 0, true},
        {"rate 0 single play ends at the first update", "still", -1, {1.0f / 60}, 0, 0, true},
    };
    for (const Case& c : cases) {
        AnimationRole* role = onStage("hero");
        ASSERT_NE(role, nullptr);
        ASSERT_TRUE(role->play(c.action, c.loop)) << c.name;
        steps(c.dts);
        EXPECT_EQ(role->getFrameIndex(), c.index) << c.name;
        // Steps such as 0.1f have no exact binary value, so the gathered time is compared with a
        // small tolerance.
        EXPECT_NEAR(role->getElapsedMs(), c.elapsedMs, 0.01) << c.name;
        EXPECT_EQ(role->isFinished(), c.finished) << c.name;
        // The expected name is built from the frame index, which works because these actions list
        // their pictures in sheet order from hero_0 on.
        EXPECT_EQ(shown(role), role->getFrameCount() ? "hero_" + std::to_string(c.index) + ".png" : "") << c.name;
        role->removeFromParent();
    }
}

// A step may not push the index out of range or leave a non-finite or negative remainder. Five
// seconds at rate 10 are 50 frames, and 50 % 4 gives index 2. Not-a-number and negative steps
// advance nothing.
TEST_F(AnimationRoleTest, HostileTimeStepsAreTamed) {
    struct Case {
        const char* name;
        float dt;
        int index;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        // Clamped to 5 s: 50 frames of a 4-frame loop.
        {"huge", 1e30f, 2},
        {"infinite", inf, 2},
        {"not a number", nan, 0},
        {"negative", -3.0f, 0},
    };
    for (const Case& c : cases) {
        AnimationRole* role = onStage("hero");
        ASSERT_TRUE(role->play("walk", 1));
        // Calls update directly, so the raw value reaches the role without passing through the
        // engine's step.
        role->update(c.dt);
        EXPECT_EQ(role->getFrameIndex(), c.index) << c.name;
        EXPECT_TRUE(std::isfinite(role->getElapsedMs())) << c.name;
        EXPECT_GE(role->getElapsedMs(), 0) << c.name;
        role->removeFromParent();
    }
}

// Three steps of 0.1 s finish the three-frame attack, yet the counter is still 0, because the
// callback is handed over as an action. One more engine frame runs it. The two long steps
// afterwards prove that a finished role neither calls back again nor leaves its last frame.
TEST_F(AnimationRoleTest, SinglePlayRunsItsCallbackOnceOneStepAfterItsEnd) {
    AnimationRole* role = onStage("hero");
    int calls = 0;
    ASSERT_TRUE(role->play("attack", -1, eng::CallFunc::create([&] { ++calls; })));
    steps({0.1f, 0.1f, 0.1f});
    EXPECT_TRUE(role->isFinished());
    EXPECT_EQ(shown(role), "hero_2.png");
    EXPECT_EQ(calls, 0) << "the callback runs as an action, in the next action pass";
    eng::headless::stepFrames(1);
    EXPECT_EQ(calls, 1);
    steps({1.0f, 1.0f});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(role->getFrameIndex(), 2);
}

// A caller may wait for the callback to clean up, so it has to come even when no frame change can
// happen. The one-frame action ends after its 100 ms period, while the actions without a usable
// rate have no period to wait for and end at the first update.
TEST_F(AnimationRoleTest, SinglePlaysThatCannotAdvanceStillCallBack) {
    struct Case {
        const char* name;
        const char* action;
        std::vector<float> dts;
    };
    const std::vector<Case> cases = {
        {"one frame at rate 10", "stand", {0.1f}},
        {"no rate", "still", {1.0f / 60}},
        {"rate 0", "zero", {1.0f / 60}},
    };
    for (const Case& c : cases) {
        AnimationRole* role = onStage("hero");
        int calls = 0;
        ASSERT_TRUE(role->play(c.action, -1, eng::CallFunc::create([&] { ++calls; }))) << c.name;
        steps(c.dts);
        EXPECT_TRUE(role->isFinished()) << c.name;
        // The first of these frames is enough to run the callback; the others would reveal a
        // second run.
        eng::headless::stepFrames(3);
        EXPECT_EQ(calls, 1) << c.name;
        role->removeFromParent();
    }
}

// A pending callback belongs to one single play. Starting another play, looping, or being refused
// must each discard it without running it.
TEST_F(AnimationRoleTest, CallbackIsDroppedWhenReplacedLoopedOrRefused) {
    AnimationRole* role = onStage("hero");
    int first = 0, second = 0, looped = 0, refused = 0;
    ASSERT_TRUE(role->play("attack", -1, eng::CallFunc::create([&] { ++first; })));
    steps({0.1f});
    ASSERT_TRUE(role->play("attack", -1, eng::CallFunc::create([&] { ++second; })));
    // The second attack starts from frame 0, so three steps end it and the fourth gives the action
    // pass that runs its callback.
    steps({0.1f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(first, 0) << "a replaced callback never runs";
    EXPECT_EQ(second, 1);

    ASSERT_TRUE(role->play("walk", 1, eng::CallFunc::create([&] { ++looped; })));
    steps({1.0f, 1.0f});
    EXPECT_EQ(looped, 0);

    eng::CallFunc* cb = eng::CallFunc::create([&] { ++refused; });
    // This reference keeps the object alive so that its count can be read later. A count of 1 then
    // means that the test is the last holder.
    cb->retain();
    EXPECT_FALSE(role->play("fly", -1, cb));
    steps({1.0f, 1.0f});
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(cb->getReferenceCount(), 1u) << "the refused play let go of it";
    cb->release();
}

// The callback removes the very node whose action is running, so the engine must survive losing it
// in mid-pass. One step of 0.3 s ends the attack and the short steps let the callback run. The
// test then asks the scene and not the role, since the scene has dropped its reference.
TEST_F(AnimationRoleTest, OneTimeEffectMayRemoveItselfFromItsCallback) {
    AnimationRole* role = onStage("hero");
    ASSERT_TRUE(role->play("attack", -1, eng::CallFuncN::create([](eng::Node* n) { n->removeFromParent(); })));
    steps({0.3f, 1.0f / 60, 1.0f / 60});
    EXPECT_EQ(scene_->getChildrenCount(), 0u);
}

// Repeating a looped action must not jerk it back to its start, so code may call play on each
// tick. After 0.25 s the walk stands at index 2 and stays there. Asking for a single play of the
// same action resets index, time and picture, and another action loads its own three frames.
TEST_F(AnimationRoleTest, PlayingTheLoadedActionAgain) {
    AnimationRole* role = onStage("hero");
    ASSERT_TRUE(role->play("walk", 1));
    steps({0.25f});
    ASSERT_TRUE(role->play("walk", 1));
    EXPECT_EQ(role->getFrameIndex(), 2) << "a loop goes on from its frame";
    ASSERT_TRUE(role->play("walk", -1));
    EXPECT_EQ(role->getFrameIndex(), 0) << "a single play restarts";
    EXPECT_EQ(role->getElapsedMs(), 0);
    EXPECT_EQ(shown(role), "hero_0.png");
    ASSERT_TRUE(role->play("attack", 1));
    EXPECT_EQ(role->getCurrentAction(), "attack");
    EXPECT_EQ(role->getFrameCount(), 3u);
}

// Bad indices are logged and skipped while the usable frames still play. The two that remain close
// up, so one period after the start the role shows the second usable picture.
TEST_F(AnimationRoleTest, FrameIndicesOutsideThePicturesAreLeftOut) {
    AnimationRole* role = onStage("hero");
    eng::LogCapture log;
    ASSERT_TRUE(role->play("broken", 1));
    EXPECT_EQ(log.count("动画图片索引超出上限!"), 2u);  // 7 and -1 of six pictures
    EXPECT_EQ(role->getFrameCount(), 2u);
    steps({0.1f});
    EXPECT_EQ(shown(role), "hero_1.png");
}

// The two refusals leave different states. An unknown action keeps the old sprite but stops it,
// while a known action without any usable picture removes the sprite from the node.
TEST_F(AnimationRoleTest, RefusedPlays) {
    AnimationRole* role = onStage("hero");
    ASSERT_TRUE(role->play("walk", 1));
    eng::Sprite* sprite = role->getSprite();
    {
        eng::LogCapture log;
        EXPECT_FALSE(role->play("fly", 1));
        EXPECT_TRUE(log.contains("hero AnimationRole::play, no such action:fly"));
        EXPECT_EQ(role->getSprite(), sprite) << "the old picture stays";
        steps({1.0f});
        // One second is ten frames of the walk, which would show hero_2 if it still ran, since 10
        // % 4 is 2.
        EXPECT_EQ(shown(role), "hero_0.png") << "and no longer moves";
        EXPECT_FALSE(role->play("fly", 1)) << "a refused action is not taken as loaded";
    }
    EXPECT_FALSE(role->play("ghost", 1)) << "none of its pictures is in the sheet";
    EXPECT_EQ(role->getSprite(), nullptr);
    EXPECT_EQ(role->getChildrenCount(), 0u);
}

// An unknown name logs one assertion and an empty name logs none, so the count stays at 1 across
// both calls. Both return null, which callers have to check.
TEST_F(AnimationRoleTest, CreateGivesNullWithoutARecord) {
    eng::LogCapture log;
    EXPECT_EQ(AnimationRole::create("nobody"), nullptr);
    EXPECT_EQ(log.assertions(), 1);
    EXPECT_TRUE(log.contains("AnimationRoleData not exist! "));
    EXPECT_EQ(AnimationRole::create(""), nullptr);
    EXPECT_EQ(log.assertions(), 1) << "an empty name asks for nothing";
}

// Before a play the size comes from the record's first picture, and afterwards from the first
// frame of the action.
TEST_F(AnimationRoleTest, SizeComesFromTheFirstFrame) {
    AnimationRole* hero = onStage("hero");
    EXPECT_EQ(hero->getWidth(), 16) << "before any play: the first picture";
    EXPECT_EQ(hero->getHeight(), 20);
    AnimationRole* blade = onStage("blade");
    ASSERT_TRUE(blade->play("walk", 1));
    EXPECT_EQ(blade->getWidth(), 10);
    EXPECT_EQ(blade->getHeight(), 10);

    // This record has neither pictures nor actions. Creating a role from it still succeeds, but
    // its width is 0 and its plays are refused.
    AnimationUtilManager::sharedAnimationUtilManager()->addDataFromCache(R"(<a><role name="bare"/></a>)");
    AnimationRole* bare = onStage("bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getWidth(), 0);
    EXPECT_FALSE(bare->play("walk", 1));
}

// The 60 ms gathered before the pause survive it and the two paused seconds add nothing. After
// resuming, 30 ms make 90 and change nothing; 20 more make 110 and pass the 100 ms border to frame
// 1.
TEST_F(AnimationRoleTest, PauseHoldsTheFrameAndResumeKeepsTheGatheredTime) {
    AnimationRole* role = onStage("hero");
    ASSERT_TRUE(role->play("walk", 1));
    steps({0.06f});
    role->pause();
    steps({1.0f, 1.0f});
    EXPECT_EQ(role->getFrameIndex(), 0);
    role->resume();
    steps({0.03f});
    EXPECT_EQ(role->getFrameIndex(), 0);
    steps({0.02f});
    EXPECT_EQ(role->getFrameIndex(), 1);
    EXPECT_EQ(shown(role), "hero_1.png");
}

// The flips are set on the frame sprite and not on the role node, so a bound child keeps its own
// orientation and the sprite stays at the origin. The second play uses the default arguments,
// which clear the flips even though the same loop simply goes on.
TEST_F(AnimationRoleTest, FlipsApplyToTheFrameAlone) {
    AnimationRole* hero = onStage("hero");
    AnimationRole* blade = AnimationRole::create("blade");
    ASSERT_TRUE(hero->addBindRole(blade));
    ASSERT_TRUE(hero->play("walk", 1, nullptr, true, true));
    EXPECT_TRUE(hero->getSprite()->isFlippedX());
    EXPECT_TRUE(hero->getSprite()->isFlippedY());
    EXPECT_FALSE(blade->getSprite()->isFlippedX());
    EXPECT_EQ(hero->getSprite()->getPosition(), eng::Vec2(0, 0));
    ASSERT_TRUE(hero->play("walk", 1));
    EXPECT_FALSE(hero->getSprite()->isFlippedX()) << "each play sets the flips again";
}

// The child takes its parent's frame index, held at its own last frame when it has fewer. It
// therefore stays on blade_2 while the parent runs on, and returns to blade_0 when the parent
// wraps after seven steps.
TEST_F(AnimationRoleTest, BoundChildShowsItsParentsFrameOrItsLast) {
    AnimationRole* hero = onStage("hero");
    ASSERT_TRUE(hero->play("run", 1));
    AnimationRole* blade = AnimationRole::create("blade");
    ASSERT_TRUE(hero->addBindRole(blade));
    EXPECT_TRUE(blade->isBound());
    EXPECT_EQ(blade->getLocalZOrder(), AnimationRole::kBoundZOrder);
    EXPECT_EQ(blade->getParent(), hero);
    const std::vector<std::string> expected = {"blade_0.png", "blade_1.png", "blade_2.png", "blade_2.png",
                                               "blade_2.png", "blade_2.png", "blade_2.png", "blade_0.png"};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown(blade), expected[i]) << "parent frame " << hero->getFrameIndex();
        steps({0.1f});
    }
}

// Pausing the parent is enough to freeze the child, although the child itself is not paused. After
// the resume one period moves both to frame 1.
TEST_F(AnimationRoleTest, BoundChildMovesOnlyWithItsParent) {
    AnimationRole* hero = onStage("hero");
    ASSERT_TRUE(hero->play("walk", 1));
    AnimationRole* blade = AnimationRole::create("blade");
    ASSERT_TRUE(hero->addBindRole(blade));
    hero->pause();
    steps({0.1f, 0.1f});
    EXPECT_EQ(shown(blade), "blade_0.png") << "its own update no longer runs";
    hero->resume();
    steps({0.1f});
    EXPECT_EQ(shown(blade), "blade_1.png");
}

// Binding to a parent that has not played yet succeeds and leaves the child without a sprite. The
// parent's play then loads the same action in the child, which follows from frame 0.
TEST_F(AnimationRoleTest, BoundChildAttachedBeforeAnyPlayLoadsWithTheParent) {
    AnimationRole* hero = onStage("hero");
    AnimationRole* blade = AnimationRole::create("blade");
    ASSERT_TRUE(hero->addBindRole(blade));
    EXPECT_EQ(blade->getSprite(), nullptr);
    ASSERT_TRUE(hero->play("walk", 1));
    EXPECT_EQ(shown(blade), "blade_0.png");
    steps({0.2f});
    EXPECT_EQ(shown(blade), "blade_2.png");
}

// The blade has no attack action, so it could not follow its parent. A refused binding leaves the
// child without a parent and unbound; null and the role itself are refused too.
TEST_F(AnimationRoleTest, BindingIsRefusedWithoutTheParentsAction) {
    AnimationRole* hero = onStage("hero");
    ASSERT_TRUE(hero->play("attack", 1));
    AnimationRole* blade = AnimationRole::create("blade");
    EXPECT_FALSE(hero->addBindRole(blade));
    EXPECT_EQ(blade->getParent(), nullptr);
    EXPECT_FALSE(blade->isBound());
    EXPECT_FALSE(hero->addBindRole(nullptr));
    EXPECT_FALSE(hero->addBindRole(hero));

    // A parent off stage bound under its own child would make a cycle.
    eng::RefPtr<AnimationRole> top(AnimationRole::create("blade"));
    AnimationRole* under = AnimationRole::create("blade");
    ASSERT_TRUE(top->addBindRole(under));
    EXPECT_FALSE(under->addBindRole(top.get()));
    EXPECT_EQ(top->getParent(), nullptr);
}

// Other code may empty the node, so the role must not keep a pointer to the removed sprite. The
// steps check that updating without a sprite does no harm. The second play asks for the same loop,
// which would normally go on, but has to build a new sprite here.
TEST_F(AnimationRoleTest, FrameTakenOffTheNodeByOthersIsForgotten) {
    AnimationRole* hero = onStage("hero");
    ASSERT_TRUE(hero->play("walk", 1));
    hero->removeAllChildren();
    EXPECT_EQ(hero->getSprite(), nullptr);
    steps({0.1f, 0.1f});
    ASSERT_TRUE(hero->play("walk", 1)) << "loads again instead of going on with a lost frame";
    ASSERT_NE(hero->getSprite(), nullptr);
    EXPECT_EQ(hero->getSprite()->getParent(), hero);
}

TEST_F(AnimationRoleTest, DelAllBindRoleDetachesEveryChildAnimation) {
    AnimationRole* hero = onStage("hero");
    ASSERT_TRUE(hero->play("walk", 1));
    // Detaching drops the parent's reference, so the test holds its own in order to inspect the
    // blade afterwards.
    eng::RefPtr<AnimationRole> blade(AnimationRole::create("blade"));
    ASSERT_TRUE(hero->addBindRole(blade.get()));
    hero->delAllBindRole();
    EXPECT_EQ(blade->getParent(), nullptr);
    EXPECT_FALSE(blade->isBound());
    EXPECT_EQ(hero->getChildrenCount(), 1u) << "only the frame is left";
    steps({0.1f});
    EXPECT_EQ(shown(hero), "hero_1.png");
}

// The frame list picks pictures by their position and may repeat one: entries 2, 0, 2 show hero_2,
// hero_0, hero_2. Each picture is noted before the step that replaces it.
TEST_F(AnimationRoleTest, PicturesPlayInTheOrderOfTheFrameList) {
    AnimationUtilManager::sharedAnimationUtilManager()->addDataFromCache(
        R"(<a><role name="abc"><bmplist><b name="hero_0.png"/><b name="hero_1.png"/><b name="hero_2.png"/></bmplist>)"
        R"(<mov name="m" rate="10"><f dI="2"/><f dI="0"/><f dI="2"/></mov></role></a>)");
    AnimationRole* role = onStage("abc");
    ASSERT_TRUE(role->play("m", 1));
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        seen.push_back(shown(role));
        steps({0.1f});
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"hero_2.png", "hero_0.png", "hero_2.png"}));
}

// Opacity set on the role must reach the frame sprites, which are its child and its child's child.
// With their own opacity left at full, both display the 128 of the top node.
TEST_F(AnimationRoleTest, FadingTheNodeFadesItsFrameAndBoundChildren) {
    AnimationRole* hero = onStage("hero");
    ASSERT_TRUE(hero->play("walk", 1));
    AnimationRole* blade = AnimationRole::create("blade");
    ASSERT_TRUE(hero->addBindRole(blade));
    hero->setOpacity(128);
    EXPECT_EQ(hero->getSprite()->getDisplayedOpacity(), 128);
    EXPECT_EQ(blade->getSprite()->getDisplayedOpacity(), 128);
}

// A role keeps the record it was created with. The replacement has no actions, so a lookup by name
// at play time would make this play fail.
TEST_F(AnimationRoleTest, ReplacedRecordStaysValidForItsPlayer) {
    AnimationRole* hero = onStage("hero");
    AnimationUtilManager::sharedAnimationUtilManager()->addDataFromCache(R"(<a><role name="hero"/></a>)");
    ASSERT_TRUE(hero->play("walk", 1));
    steps({0.1f});
    EXPECT_EQ(shown(hero), "hero_1.png");
}

} // namespace
