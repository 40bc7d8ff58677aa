/*
 * Drives the director frame by frame without a window and checks when scene changes, the end of
 * the run, posted calls and reset hooks take effect. The scene tests share a scene type that
 * writes its enter, exit and destruction into a static list, so they clear that list first and
 * then compare the order of events after stepping. The remaining tests check how many frames a
 * span of seconds yields and how the view derives its visible size from the frame.
 */
#include <gtest/gtest.h>

#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/Scheduler.h"
#include "eng/View.h"

using namespace eng;

namespace {
// The list is static because a scene's last event comes from its destructor, when the object
// itself can no longer be asked.
struct TracedScene : Scene {
    static std::vector<std::string> events;
    std::string name;
    explicit TracedScene(std::string n) : name(std::move(n)) {}
    ~TracedScene() override { events.push_back("dtor " + name); }
    void onEnter() override { Scene::onEnter(); events.push_back("enter " + name); }
    void onExit() override { events.push_back("exit " + name); Scene::onExit(); }
    static TracedScene* make(const std::string& n) {
        // The new scene belongs to the autorelease pool until the director takes it, so a scene
        // that is replaced before it runs still gets released.
        auto* s = makeAutoreleased<TracedScene>(n);
        s->init();
        return s;
    }
};
std::vector<std::string> TracedScene::events;
Director* dir() { return Director::getInstance(); }
} // namespace

// A request made inside an update is carried out later in the same step: the callback still sees
// "a", while the code after the step sees "b". The new scene enters before the old one is
// destroyed, hence "dtor a" after "enter b".
TEST(SceneReplacement, TakesEffectAtStepThreeOfTheRequestingFrame) {
    TracedScene::events.clear();
    dir()->runWithScene(TracedScene::make("a"));
    headless::step();
    std::string seenInUpdate;
    Node* probe = Node::create();
    dir()->getRunningScene()->addChild(probe);
    probe->schedule([&](float) {
        dir()->replaceScene(TracedScene::make("b"));
        // Interval, repeat and delay of 0 make the callback fire once, on the next step.
        seenInUpdate = static_cast<TracedScene*>(dir()->getRunningScene())->name;
    }, "swap", 0, 0, 0);
    headless::step();
    EXPECT_EQ(seenInUpdate, "a") << "still the old scene inside the pass";
    EXPECT_EQ(static_cast<TracedScene*>(dir()->getRunningScene())->name, "b");
    EXPECT_EQ(TracedScene::events, (std::vector<std::string>{"enter a", "exit a", "enter b", "dtor a"}));
}

// Both requests come before a step, so "c" displaces "b" while it is pending. Scene "b" must then
// be destroyed without having entered.
TEST(SceneReplacement, LastRequestWinsAndEarlierOnesAreReleasedUnentered) {
    TracedScene::events.clear();
    dir()->runWithScene(TracedScene::make("a"));
    dir()->replaceScene(TracedScene::make("b"));
    dir()->replaceScene(TracedScene::make("c"));
    headless::step();
    EXPECT_EQ(static_cast<TracedScene*>(dir()->getRunningScene())->name, "c");
    EXPECT_EQ(std::count(TracedScene::events.begin(), TracedScene::events.end(), "enter b"), 0);
    EXPECT_EQ(std::count(TracedScene::events.begin(), TracedScene::events.end(), "dtor b"), 1);
}

TEST(SceneReplacement, SlideInEntersAtOnceAndTheOldSceneExitsAtTheEnd) {
    TracedScene::events.clear();
    dir()->runWithScene(TracedScene::make("a"));
    dir()->replaceSceneSlideInFromRight(TracedScene::make("b"), 1.0f);
    headless::step();
    EXPECT_TRUE(dir()->isTransitioning());
    EXPECT_EQ(TracedScene::events.back(), "enter b");
    float x0 = dir()->getRunningScene()->getPositionX();
    // The slide starts one screen width to the right, and the step above may already have moved it
    // a little.
    EXPECT_GT(x0, 900);
    headless::advance(0.5f);
    // Half of the one second leaves half of 960. The tolerance of 20 covers a single frame of
    // travel, 960 / 60 = 16.
    EXPECT_NEAR(dir()->getRunningScene()->getPositionX(), 480, 20);
    // 0.5 + 0.55 seconds runs past the one-second slide, so it has finished and the old scene has
    // been let go.
    headless::advance(0.55f);
    EXPECT_FALSE(dir()->isTransitioning());
    EXPECT_EQ(dir()->getRunningScene()->getPositionX(), 0);
    EXPECT_EQ(TracedScene::events.back(), "dtor a");
}

// end() only marks the run as over. The next step still returns true and does the clean-up, and
// the one after it returns false.
TEST(DirectorEnd, EverySceneExitsAtTheEndOfTheFrameAndStepsStop) {
    TracedScene::events.clear();
    dir()->runWithScene(TracedScene::make("a"));
    headless::step();
    dir()->end();
    EXPECT_TRUE(headless::step());
    EXPECT_TRUE(dir()->hasEnded());
    EXPECT_EQ(dir()->getRunningScene(), nullptr);
    EXPECT_EQ(TracedScene::events.back(), "dtor a");
    EXPECT_FALSE(headless::step());
}

// A step on a stopped loop returns false and leaves the post queued; it runs once the loop is
// started again.
TEST(DirectorLoop, StoppedLoopRunsNothingAndPostsWait) {
    dir()->runWithScene(Scene::create());
    int ran = 0;
    dir()->stopAnimation();
    dir()->post([&] { ++ran; });
    EXPECT_FALSE(headless::step());
    EXPECT_EQ(ran, 0);
    dir()->startAnimation();
    headless::step();
    EXPECT_EQ(ran, 1);
}

// Tests wait "n seconds" through this pump; a span of game time must be that many frames,
// however long, or every timer and action checked over a long span is off by a frame.
TEST(HeadlessPump, AdvanceRunsTheFramesOfTheSpanAndNoMore) {
    auto* scene = Scene::create();
    dir()->runWithScene(scene);
    headless::step();
    int frames = 0;
    dir()->getScheduler()->scheduleUpdate(scene, 0, [&](float) { ++frames; }, false);
    // At 60 frames a second, 27.5 seconds are 1650 frames, and 0.01 seconds, 0.6 of a frame, still
    // runs one. Zero and negative spans run none.
    const struct {
        float seconds;
        int frames;
    } spans[] = {{0.01f, 1}, {0.25f, 15}, {5, 300}, {15, 900}, {27.5f, 1650}, {300, 18000}, {0, 0}, {-1, 0}};
    for (const auto& span : spans) {
        SCOPED_TRACE(span.seconds);
        frames = 0;
        EXPECT_EQ(headless::advance(span.seconds), span.frames);
        EXPECT_EQ(frames, span.frames);
    }
    // The update holds a reference to the local frames counter, so it must be gone before the test
    // returns.
    dir()->getScheduler()->unscheduleUpdate(scene);
}

struct ViewCase { float fw, fh, dw, dh; };
class FixedWidthView : public ::testing::TestWithParam<ViewCase> {};
// With a fixed width of 960 the visible height is 960 times the frame's height over its width:
// 1280 by 800 gives 960 * 800 / 1280 = 600, whatever design height was passed.
TEST_P(FixedWidthView, DesignHeightFollowsTheFrame) {
    View v;
    v.setFrameSize(GetParam().fw, GetParam().fh);
    v.setDesignResolutionSize(960, 540, View::Policy::FixedWidth);
    EXPECT_FLOAT_EQ(v.getVisibleSize().width, GetParam().dw);
    EXPECT_NEAR(v.getVisibleSize().height, GetParam().dh, 1e-3);
}
INSTANTIATE_TEST_SUITE_P(Frames, FixedWidthView, ::testing::Values(
    ViewCase{960, 540, 960, 540}, ViewCase{1280, 800, 960, 600}, ViewCase{1920, 1080, 960, 540},
    ViewCase{480, 320, 960, 640}));

TEST(DirectorReset, AHookThatRegistersAnotherHookDuringTheResetIsSafe) {
    // These are static because the hooks capture nothing and may run again in resets after this
    // test has returned.
    static int inner = 0;
    static bool armed = false;
    inner = 0;
    armed = true;
    // Once armed, the hook registers many hooks while the reset walks the list, forcing
    // it to grow under the walk; it disarms itself so later resets stay cheap.
    Director::addResetHook([] {
        if (!armed) return;
        armed = false;
        for (int i = 0; i < 64; ++i) Director::addResetHook([] { ++inner; });
    });
    dir()->reset();
    // The 64 hooks added during the walk also run within that same reset.
    EXPECT_EQ(inner, 64);
}
