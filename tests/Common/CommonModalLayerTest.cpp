/*
 * Exercises popup layers from two sides: the static counter behind popup ids, and the way a touch
 * travels through a popup to the layer below it. The id tests call the static functions alone. The
 * touch tests build a scene with a counting listener at the bottom and a popup above it, send
 * touches through eng::headless, and then read the count and the hooks recorded by the popup. The
 * counter outlives a single test, so the fixtures zero it on both sides. Closing takes effect on a
 * later step, so those tests step before they expect a popup to be gone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/CommonLayer.h"
#include "Common/CommonModalLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/Touch.h"

namespace {

// The id counter is a static member, so an id left out by one test would shift the numbers
// expected by the next. A counter of 0 stands for the top id -10000.
class PopupIds : public ::testing::Test {
protected:
    void SetUp() override { CommonModalLayer::commonWinId = 0; }
    void TearDown() override { CommonModalLayer::commonWinId = 0; }
};

TEST_F(PopupIds, HandedOutDownwardsAndTakenBackFromTheTop) {
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
    EXPECT_EQ(CommonModalLayer::createNewCommonWinId(), -10001);
    EXPECT_EQ(CommonModalLayer::createNewCommonWinId(), -10002);
    EXPECT_EQ(CommonModalLayer::createNewCommonWinId(), -10003);
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10003);

    struct Case { int id; bool isId; };
    // With three ids out, the accepted range runs from the top id -10003 to the base -10000, both
    // included. -9999 lies above the base, and -10005 lies beyond the top.
    for (const Case& c : {Case{-9999, false}, Case{1000, false}, Case{-10000, true}, Case{-10003, true},
                          Case{-10005, false}})
        EXPECT_EQ(CommonModalLayer::isCommonWinId(c.id), c.isId) << c.id;

    struct Step { int deleted; int top; };
    // Only the current top can be given back. Deleting -10002 while -10003 is on top changes
    // nothing; after -10003 goes, the same -10002 is accepted. Deleting the base -10000 leaves it
    // in place.
    for (const Step& s : {Step{-10002, -10003}, Step{-10003, -10002}, Step{-10002, -10001}, Step{-10001, -10000},
                          Step{-10000, -10000}}) {
        CommonModalLayer::deleteTopCommonWinId(s.deleted);
        EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), s.top) << "after deleting " << s.deleted;
    }
    EXPECT_EQ(CommonModalLayer::commonWinId, 0) << "never above 0";
}

// A popup whose hooks answer as the test says and record what they were asked.
struct Popup : CommonModalLayer {
    // With all three false the popup claims nothing, stays open and passes nothing on, which is
    // the plain swallowing popup of the first case below.
    bool claim = false, close = false, passby = false;
    std::vector<const char*> calls;
    bool commonTouchBegan(eng::Touch*) override { calls.push_back("began"); return claim; }
    bool commonTouchMoved(eng::Touch*) override { calls.push_back("moved"); return false; }
    bool commonTouchEnded(eng::Touch*) override { calls.push_back("ended"); return false; }
    bool commonIsNeedClose(eng::Touch*) override { return close; }
    bool commonIsNeedPassby(eng::Touch*) override { return passby; }
};

// What lies below the popup: a listener that counts the touches it gets.
struct Below : CommonLayer {
    int touches = 0;
    Below() {
        VELMORA_ADD_CLASS_ADDR(this);
        init();
    }
    void onEnter() override {
        CommonLayer::onEnter();
        auto* l = eng::TouchListener::create();
        // Returning true claims the touch here. The count rises only when the popup above has let
        // the touch through, so 0 means swallowed.
        l->onTouchBegan = [this](eng::Touch*) { ++touches; return true; };
        eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, this);
    }
};

class PopupTouch : public PopupIds {
protected:
    void SetUp() override {
        PopupIds::SetUp();
        scene = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(scene);
        below = new Below;
        scene->addChild(below);
        popup = new Popup;
        // A popup is initialised before it joins the scene. It sits at order 1, above the counting
        // layer at order 0, and so is asked first.
        popup->init();
        scene->addChild(popup, 1);
        // The scene has to be running before a test sends touches, hence one step here.
        eng::headless::step();
    }
    eng::Scene* scene = nullptr;
    Below* below = nullptr;
    Popup* popup = nullptr;
};

TEST_F(PopupTouch, WhatATouchOnThePopupReaches) {
    struct Case {
        const char* name;
        bool visible, parentVisible, close, passby;
        int belowTouches;
        bool popupGone;
    };
    const Case cases[] = {
        {"shown popup swallows anywhere", true, true, false, false, 0, false},
        {"hidden popup lets it through", false, true, false, false, 1, false},
        {"popup under a hidden parent lets it through", true, false, false, false, 1, false},
        {"close and pass by: closes and the touch reaches below", true, true, true, true, 1, true},
        {"close without pass by: closes and swallows", true, true, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The popup hangs below a holder of its own, so that a case can hide the parent and leave
        // the popup itself visible. Order 2 puts it above the fixture's popup.
        auto* holder = eng::Node::create();
        scene->addChild(holder, 2);
        auto* p = new Popup;
        p->init();
        holder->addChild(p);
        p->setVisible(c.visible);
        holder->setVisible(c.parentVisible);
        p->close = c.close;
        p->passby = c.passby;
        // Closing takes the popup off its parent, which may drop the last other reference. This
        // one keeps p readable for the getParent() checks after the step.
        eng::RefPtr<Popup> keep(p);
        below->touches = 0;
        popup->setVisible(false);  // the fixture's popup stays out of these cases
        eng::headless::tap({900, 10});
        EXPECT_EQ(below->touches, c.belowTouches);
        EXPECT_TRUE(p->getParent() != nullptr) << "closing waits for the next action step";
        eng::headless::step();
        EXPECT_EQ(p->getParent() == nullptr, c.popupGone);
        // Takes the case's popup off the stage, closed or not, so that the next case meets only
        // its own.
        holder->removeFromParent();
    }
}

TEST_F(PopupTouch, ClaimedTouchSendsItsMovesAndEndToTheHooks) {
    popup->claim = true;
    // Two drag steps give two moves between began and ended. The moves and the end arrive because
    // the began hook returned true.
    eng::headless::drag({10, 10}, {50, 50}, 2);
    EXPECT_EQ(popup->calls, (std::vector<const char*>{"began", "moved", "moved", "ended"}));
    EXPECT_EQ(below->touches, 0);
}

TEST_F(PopupTouch, LeavingTheStageGivesBackTheTopId) {
    auto* older = new Popup;
    older->init();
    older->setTag(CommonModalLayer::createNewCommonWinId());
    scene->addChild(older);
    auto* newer = new Popup;
    newer->init();
    newer->setTag(CommonModalLayer::createNewCommonWinId());
    scene->addChild(newer);
    // The ids are -10001 for older and -10002 for newer. Removing older leaves the top alone, as
    // it is not the top; removing newer then steps back by one, to -10001, although no popup
    // carries that id any more.
    older->removeFromParent();
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10002) << "an older popup cannot give its id back";
    newer->removeFromParent();
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10001) << "the stale older id stays counted";
}

TEST(CommonModalLayer, ConstructedAndDestroyedLeavesNoRecord) {
    {
        eng::RefPtr<CommonModalLayer> p(new CommonModalLayer);
        // The step lets the pool drop its reference, so that the end of the scope releases the
        // last one and destroys the layer inside the test.
        eng::headless::step();
    }
    // The end-of-test check sees an empty report.
}

} // namespace
