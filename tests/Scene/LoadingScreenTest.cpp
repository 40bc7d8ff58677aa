// The loading screen: its elements where the design puts them, the self-advancing
// progress, the cross-fade, and touches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Scene/LoadingLayer.h"
#include "gui/QNClipSprite.h"
#include "gui/QNHealthBar.h"
#include "gui/QNLableTTF.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/TextureCache.h"
#include "eng/Touch.h"
#include "support/PictureChildren.h"

namespace {
// Something under the loading screen that counts the touches reaching it.
class Below : public eng::Node {
public:
    int touches = 0;
    void onEnter() override {
        eng::Node::onEnter();
        // The listener is tied to this node, so its turn for a touch follows the node's place in
        // the scene. That place, under the loading screen, is what makes the counter show whether
        // a touch got through.
        auto* l = eng::TouchListener::create();
        l->onTouchBegan = [this](eng::Touch*) {
            ++touches;
            return true;
        };
        eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, this);
    }
};

// Gives the texture cache the pictures by name and size, without image files. The sizes matter to
// the tests: the backgrounds cover the whole 960 x 540 design, and the fill picture's height of 24
// comes back as the clip height of the bar. Its width of 600 differs on purpose from the 800 the
// bar spans, so the two cannot be mixed up.
void registerPictures() {
    auto* tc = eng::TextureCache::getInstance();
    tc->registerImage("gameui/loading1.jpg", 960, 540);
    tc->registerImage("gameui/loading2.jpg", 960, 540);
    tc->registerImage("gui/loding_bg.png", 840, 40);
    tc->registerImage("gui/loding_bar.png", 600, 24);
    tc->registerImage("gui/loding_cursor.png", 24, 24);
}

// Puts a fresh loading screen over a touch counter before each test. The scene's child references
// keep both nodes alive, so the raw pointers hold only as long as the scene keeps its children.
class LoadingScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // The pictures must be known before LoadingLayer::create(), because a layer made without
        // them leaves elements out, as MissingPicturesAreLeftOutAndTheScreenStillWorks shows.
        registerPictures();
        scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        below = new Below;
        // Gives up the reference that new created, so that after addChild the scene is the owner
        // and nothing has to be deleted here.
        below->autorelease();
        // With z -5 the counter lies beneath the loading screen, which is then asked about a touch
        // first.
        scene->addChild(below, -5);
        loading = LoadingLayer::create();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use loading
        // without checking it again.
        ASSERT_NE(loading, nullptr);
        scene->addChild(loading);
        eng::headless::step();
    }
    // The two backgrounds carry consecutive tags, so i is 0 for the lower one and 1 for the one
    // covering it. A background that was left out gives null.
    eng::Node* background(int i) const { return loading->getChildByTag(LoadingLayer::kBackgroundTag + i); }

    eng::Scene* scene = nullptr;
    Below* below = nullptr;
    LoadingLayer* loading = nullptr;
};
} // namespace

TEST_F(LoadingScreen, ElementsStandWhereTheDesignPutsThem) {
    // Design 960 x 540: left 0, bottom 0, centre (480, 270).
    EXPECT_EQ(loading->getBarX(), 80);
    EXPECT_EQ(loading->getBarY(), 17);
    ASSERT_NE(background(0), nullptr);
    ASSERT_NE(background(1), nullptr);
    EXPECT_EQ(background(0)->getPosition(), eng::Vec2(480, 270));
    EXPECT_EQ(background(0)->getLocalZOrder(), -1);
    EXPECT_EQ(background(1)->getLocalZOrder(), -1);
    // Both have z -1, so the order in which they were added decides which is drawn last. The
    // cross-fade depends on this: fading the upper one uncovers the lower.
    EXPECT_GT(background(1)->getOrderOfArrival(), background(0)->getOrderOfArrival()) << "the second covers the first";
    QNHealthBar* bar = loading->getBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getPosition(), eng::Vec2(80, 17));
    EXPECT_EQ(bar->getLocalZOrder(), 1);
    ASSERT_NE(bar->getFill(), nullptr);
    EXPECT_EQ(bar->getFill()->getPercent(), 0);
    EXPECT_EQ(loading->getCursor()->getPosition(), eng::Vec2(80, 17));
    // The cursor is centred on its x and stands on its y, so at 0% its middle is exactly at the
    // left end of the bar.
    EXPECT_EQ(loading->getCursor()->getAnchorPoint(), eng::Vec2(0.5f, 0));
    QNLableTTF* label = loading->getPercentLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "0%");
    EXPECT_EQ(label->getPosition(), eng::Vec2(480, 49));
    EXPECT_EQ(label->getLocalZOrder(), 3);
}

// Only the cursor's position is limited to the bar, from 80 to 880. The stored percentage and the
// label keep what was passed. For 33 the cursor goes to 80 + 33 * 800 / 100 = 344; for 150 the sum
// would be 1280 and stops at 880; for -5 it would be 40 and stays at 80.
TEST_F(LoadingScreen, APercentageMovesTheCursorAndTheLabelAndFillsTheBar) {
    struct Case {
        int percent;
        float cursorX;  // bar x + p * 800 / 100, kept on the bar
        const char* label;
        int fill;       // what the bar is given; it shows 0 for negatives itself
    } cases[] = {
        {50, 80 + 400, "50%", 50}, {0, 80, "0%", 0}, {100, 880, "100%", 100}, {33, 80 + 264, "33%", 33},
        {150, 880, "150%", 150}, {-5, 80, "-5%", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        loading->setPercent(c.percent);
        EXPECT_EQ(loading->getPercent(), c.percent);
        EXPECT_EQ(loading->getCursor()->getPosition(), eng::Vec2(c.cursorX, 17));
        EXPECT_EQ(loading->getPercentLabel()->getString(), c.label);
        // The fill has its own rule: a negative value becomes 0, but 150 stays 150.
        EXPECT_EQ(loading->getBar()->getFill()->getPercent(), c.fill);
    }
}

// Each step adds 5, and a result above 99 becomes 100. So 96 gives 101 and shows 100, while 94
// gives 99, which is not above the limit and is shown for one step before 104 becomes 100. Once
// full, further steps leave it at 100.
TEST_F(LoadingScreen, FakeProgressAdvancesByFiveEverySixHundredthsOfASecond) {
    struct Case {
        const char* name;
        int from;
        int steps;
        std::vector<int> shown;  // after each step
    } cases[] = {
        {"from 0 to full in 20 steps", 0, 21,
         {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100, 100}},
        {"97 becomes 100", 97, 2, {100, 100}},
        {"96 becomes 100 too (above 99)", 96, 1, {100}},
        {"94 gives 99", 94, 2, {99, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Progress is off while the starting value is set, so the first step in the loop below is
        // the first one that may add 5.
        loading->setFake(false);
        loading->setPercent(c.from);
        loading->setFake(true);
        for (int i = 0; i < c.steps; ++i) {
            // One frame exactly as long as the interval gives one advance, which lets shown[i] be
            // compared step by step.
            eng::headless::step(LoadingLayer::kStepSeconds);
            EXPECT_EQ(loading->getPercent(), c.shown[static_cast<size_t>(i)]) << "step " << i;
        }
    }
    // Switched off at 45, it stays there.
    loading->setPercent(40);
    // The last case left the progress switched on at 100. Setting 40 is enough for it to go on
    // from there, without another setFake(true).
    eng::headless::step(LoadingLayer::kStepSeconds);
    ASSERT_EQ(loading->getPercent(), 45);
    loading->setFake(false);
    // Two seconds would be enough for many more advances, so an unchanged 45 shows that the
    // progress really stopped.
    eng::headless::advance(2);
    EXPECT_EQ(loading->getPercent(), 45);
    EXPECT_EQ(loading->getPercentLabel()->getString(), "45%");
}

// Up to 5 s the second picture covers the first. From 5 to 6 s only the second fades out, since
// the first is already opaque beneath it. From 10 to 11 s both change, the first going out and the
// second coming in, so both are near 128 at 10.5 s. By 16.05 s the first is shown again.
TEST_F(LoadingScreen, TheBackgroundsCrossFadeEveryFiveSecondsInOneSecond) {
    struct Case {
        float at;
        int first, second;  // opacities of tag 100 and 101
        // Half of 255 is about 128, and 12 is what a one-second fade changes in roughly 0.05 s.
        // The other times lie outside the fades, where the opacity must match exactly.
        int slack = 0;      // halfway through a fade: a frame either way
    } cases[] = {{4.9f, 255, 255}, {5.5f, 255, 128, 12}, {6.05f, 255, 0},  {9.9f, 255, 0},
                 {10.5f, 128, 128, 12}, {11.05f, 0, 255},   {16.05f, 255, 0}};
    float now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // The case times are absolute but advance() takes a duration, so the cases must stay in
        // rising order.
        eng::headless::advance(c.at - now);
        now = c.at;
        EXPECT_NEAR(background(0)->getOpacity(), c.first, c.slack);
        EXPECT_NEAR(background(1)->getOpacity(), c.second, c.slack);
    }
}

// The frame has no getter, so its visibility is checked in
// TheBarsFrameCursorAndLabelStackOverTheBackgrounds, where it is found by its picture.
TEST_F(LoadingScreen, TheBarHidesAndShowsWithItsLabelFrameAndCursorButNotTheBackgrounds) {
    loading->setBarVisible(false);
    EXPECT_FALSE(loading->getBar()->isVisible());
    EXPECT_FALSE(loading->getCursor()->isVisible());
    EXPECT_FALSE(loading->getPercentLabel()->isVisible());
    EXPECT_TRUE(background(0)->isVisible());
    EXPECT_TRUE(background(1)->isVisible());
    loading->setBarVisible(true);
    EXPECT_TRUE(loading->getBar()->isVisible());
    EXPECT_TRUE(loading->getCursor()->isVisible());
    EXPECT_TRUE(loading->getPercentLabel()->isVisible());
}

TEST_F(LoadingScreen, TouchesAreSwallowedOnlyWhileItIsShown) {
    eng::headless::tap({480, 270});
    EXPECT_EQ(below->touches, 0);
    // Hiding the layer without removing it must be enough to let the same tap through to the
    // counter.
    loading->setVisible(false);
    eng::headless::tap({480, 270});
    EXPECT_EQ(below->touches, 1);
}

// The layer made first, in SetUp, is the current one, and close() acts on that one alone. A second
// layer neither takes its place nor moves up when it goes.
TEST_F(LoadingScreen, OneInstanceIsCurrentAndCloseRemovesIt) {
    EXPECT_EQ(LoadingLayer::getInstance(), loading);
    LoadingLayer* second = LoadingLayer::create();
    scene->addChild(second);
    EXPECT_EQ(LoadingLayer::getInstance(), loading) << "a second one never becomes current";
    {
        // Holds the layer after the scene has let go of it, so that getParent() can still be
        // asked. The reference ends with the block, before getInstance() is expected to be null.
        eng::RefPtr<LoadingLayer> keep(loading);
        LoadingLayer::close();
        eng::headless::step();
        EXPECT_EQ(loading->getParent(), nullptr);
    }
    EXPECT_EQ(LoadingLayer::getInstance(), nullptr) << "gone with the first one";
    LoadingLayer::close();  // none current: nothing
    EXPECT_NE(second->getParent(), nullptr);
}

// Pictures that are not registered must cost only their own elements. The bar is null here, so
// setPercent, setFake and setBarVisible all have to work without it, while the label still follows
// the progress.
TEST_F(LoadingScreen, MissingPicturesAreLeftOutAndTheScreenStillWorks) {
    // From here on the test uses only its own scene and layer, not the fixture's pointers, which
    // belong to the scene that ran before the reset.
    eng::Director::getInstance()->reset();
    // Capturing starts before the layer is created, because that is when the missing pictures are
    // reported.
    eng::LogCapture log;
    eng::Scene* bare = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(bare);
    LoadingLayer* l = LoadingLayer::create();
    ASSERT_NE(l, nullptr);
    bare->addChild(l);
    eng::headless::step();
    EXPECT_TRUE(log.contains("gui/loding_bar.png is missing"));
    EXPECT_EQ(l->getBar(), nullptr);
    l->setPercent(50);
    l->setFake(true);
    l->setBarVisible(true);
    // Six seconds take the progress from 50 to 100 in ten advances and also pass the first
    // cross-fade at 5 s, which has to cope with missing backgrounds.
    eng::headless::advance(6);
    EXPECT_EQ(l->getPercentLabel()->getString(), "100%");
}

// The z values order the parts from back to front: backgrounds -1, frame 0, bar 1, cursor 2, label
// 3.
TEST_F(LoadingScreen, TheBarsFrameCursorAndLabelStackOverTheBackgrounds) {
    std::vector<eng::Sprite*> frame = testsupport::childSpritesShowing(loading, "gui/loding_bg.png");
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0]->getPosition(), eng::Vec2(480, 50));
    EXPECT_EQ(frame[0]->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_EQ(frame[0]->getLocalZOrder(), 0);
    QNHealthBar* bar = loading->getBar();
    EXPECT_EQ(bar->getAnchorPoint(), eng::Vec2(0, 0));
    ASSERT_NE(bar->getFill(), nullptr);
    // The clip is as wide as the cursor's way from 80 to 880, not as wide as the 600 pixel fill
    // picture.
    EXPECT_EQ(bar->getFill()->getClipWidth(), 800);
    EXPECT_EQ(bar->getFill()->getClipHeight(), 24) << "as high as its fill picture";
    EXPECT_EQ(loading->getCursor()->getLocalZOrder(), 2);
    QNLableTTF* label = loading->getPercentLabel();
    EXPECT_EQ(label->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_EQ(label->getFontName(), "FZHei-B01S");
    EXPECT_FLOAT_EQ(label->getFontSize(), 20);
    // Hidden and shown with the bar.
    loading->setBarVisible(false);
    EXPECT_FALSE(frame[0]->isVisible());
    loading->setBarVisible(true);
    EXPECT_TRUE(frame[0]->isVisible());
}
