/*
 * Checks a scroll view's offset range, its drags, which touches it claims and how it clips, all
 * with simulated touches and frames. Most tests get a 200 x 100 view on a new running scene from
 * makeView, set an offset, feed it touches or frames and read the offset back. Offsets set by code
 * may lie outside the range; the end of a drag is what brings them back into it. Tests that loop
 * over cases reset the director after each one, so that no scene or listener carries over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"
#include "eng/ScrollView.h"
#include "eng/ScrollViewDelegate.h"
#include "eng/Touch.h"
#include "eng/View.h"

using namespace eng;

namespace {

// Stores the offset the view reports at the moment of each notice, so a test can check the values
// and their order as well as the count.
struct Recorder : ScrollViewDelegate {
    std::vector<Vec2> offsets;
    int zooms = 0;
    void scrollViewDidScroll(ScrollView* v) override { offsets.push_back(v->getContentOffset()); }
    void scrollViewDidZoom(ScrollView*) override { ++zooms; }
};

// A 200 x 100 view at (50, 50) showing a container of the given size.
ScrollView* makeView(Size content, ScrollView::Direction dir = ScrollView::Direction::Vertical) {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    Node* c = Node::create();
    c->setContentSize(content);
    ScrollView* v = ScrollView::create(Size(200, 100), c);
    // The view then covers x 50 to 250 and y 50 to 150, which is why the drag tests can press at
    // (100, 100).
    v->setPosition(50, 50);
    v->setDirection(dir);
    s->addChild(v);
    return v;
}

} // namespace

TEST(ScrollOffsets, MinimumIsViewMinusScaledContentAndMaximumIsZero) {
    struct Case {
        const char* what;
        Size content;
        float scale;
        Vec2 min;
    };
    // The minimum is worked out per axis: 200 - 400 = -200 and 100 - 300 = -200 in the first case,
    // 200 - 100 * 2 = 0 and 100 - 100 * 2 = -100 in the scaled one. Content smaller than the view
    // gives a minimum above the maximum, so code that clamps can't assume min <= max.
    const Case cases[] = {
        {"content larger than the view", {400, 300}, 1, {-200, -200}},
        {"short content has a minimum above zero", {100, 50}, 1, {100, 50}},
        {"the container scale counts", {100, 100}, 2, {0, -100}},
        {"no content", {0, 0}, 1, {200, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollView* v = makeView(c.content);
        v->getContainer()->setScale(c.scale);
        EXPECT_EQ(v->minContainerOffset(), c.min);
        EXPECT_EQ(v->maxContainerOffset(), Vec2(0, 0));
        Director::getInstance()->reset();
    }
}

TEST(ScrollOffsets, SettingNeverClampsAndEveryChangeIsReported) {
    ScrollView* v = makeView({200, 50});
    Recorder r;
    v->setDelegate(&r);
    v->setContentOffset({0, 500});
    v->setContentOffset({0, 500});  // no change, no notice
    // The x part is taken too, although this view is vertical: the direction limits drags, not
    // offsets set by code.
    v->setContentOffset({-30, -900});
    EXPECT_EQ(v->getContentOffset(), Vec2(-30, -900));
    EXPECT_EQ(r.offsets, (std::vector<Vec2>{{0, 500}, {-30, -900}}));
    v->setZoomScale(2);
    EXPECT_EQ(r.zooms, 1);
}

TEST(ScrollOffsets, AnimatedOffsetStartsNextFrameAndLandsExactlyAfterFifteenHundredths) {
    ScrollView* v = makeView({200, 300});
    Recorder r;
    v->setDelegate(&r);
    v->setContentOffset({0, -100}, true);
    EXPECT_EQ(v->getContentOffset(), Vec2(0, 0));
    // Eight frames are about 0.133 s, so the offset must be strictly between the start and the
    // target.
    headless::stepFrames(8);  // 8/60 s < 0.15 s
    EXPECT_GT(v->getContentOffset().y, -100);
    EXPECT_LT(v->getContentOffset().y, 0);
    headless::step();  // 9/60 s = 0.15 s
    EXPECT_EQ(v->getContentOffset(), Vec2(0, -100));
    EXPECT_FALSE(v->isAnimatingOffset());
    // One notice for each of the nine frames that moved the content; the three frames after it add
    // none, so the animation has really stopped.
    EXPECT_EQ(r.offsets.size(), 9u);
    headless::stepFrames(3);
    EXPECT_EQ(r.offsets.size(), 9u);
}

// Drags start at (100, 100) inside the view; the first move of 11 crosses the
// threshold, then the finger goes `by` further, and the content follows that far.
TEST(ScrollDrag, EndOfDragClampsEachScrollingAxisShortContentReturnsToItsTop) {
    struct Case {
        const char* what;
        Size content;
        ScrollView::Direction dir;
        Vec2 start;
        Vec2 by;
        Vec2 whileDragging;
        Vec2 atEnd;
    };
    using D = ScrollView::Direction;
    // Offsets add up as start plus by: -200 + 250 = 50 is allowed while the finger is down and
    // becomes 0 at the end. Content smaller than the view rests at a different end on each axis:
    // 50 high returns to the minimum y of 100 - 50 = 50, its top edge, while 100 wide returns to
    // the maximum x of 0, its left edge.
    const Case cases[] = {
        {"within the range stays", {200, 300}, D::Vertical, {0, -200}, {0, 50}, {0, -150}, {0, -150}},
        {"past the end clamps to the maximum", {200, 300}, D::Vertical, {0, -200}, {0, 250}, {0, 50}, {0, 0}},
        {"past the top clamps to the minimum", {200, 300}, D::Vertical, {0, -200}, {0, -30}, {0, -230}, {0, -200}},
        {"short content goes back to its top edge", {200, 50}, D::Vertical, {0, 50}, {0, -30}, {0, 20}, {0, 50}},
        {"a vertical view ignores sideways moves", {200, 300}, D::Vertical, {0, -200}, {40, 20}, {0, -180}, {0, -180}},
        {"narrow content goes back to its left edge", {100, 50}, D::Horizontal, {0, 0}, {30, 0}, {30, 0}, {0, 0}},
        {"a horizontal view ignores up and down moves", {400, 100}, D::Horizontal, {-100, 0}, {-20, 30}, {-120, 0},
         {-120, 0}},
        {"both axes clamp on their own", {400, 300}, D::Both, {-100, -100}, {-150, 150}, {-250, 50}, {-200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollView* v = makeView(c.content, c.dir);
        v->setContentOffset(c.start);
        Vec2 p{100, 100};
        // The threshold is crossed sideways only for a purely sideways case. The horizontal view
        // moved by (-20, 30) is therefore first pulled 11 upward, and must still start a drag from
        // movement along the axis it doesn't scroll.
        Vec2 cross = c.by.x != 0 && c.by.y == 0 ? Vec2(11, 0) : Vec2(0, 11);
        headless::touchBegan(0, p);
        headless::touchMoved(0, p + cross);
        EXPECT_TRUE(v->isDragging());
        EXPECT_EQ(v->getContentOffset(), c.start) << "crossing the threshold moves nothing";
        headless::touchMoved(0, p + cross + c.by);
        // The offset follows the finger even out of range; clamping waits for the touch to end.
        EXPECT_EQ(v->getContentOffset(), c.whileDragging);
        headless::touchEnded(0, p + cross + c.by);
        EXPECT_EQ(v->getContentOffset(), c.atEnd);
        EXPECT_FALSE(v->isDragging());
        Director::getInstance()->reset();
    }
}

TEST(ScrollDrag, ATouchBecomesADragOnlyBeyondTenPoints) {
    struct Case {
        Vec2 move;
        bool drag;
    };
    // Exactly 10 is not enough, 10.5 is, and the sign doesn't matter. (7, 7) shows that the two
    // axes aren't added up, since 14 would be past the limit.
    const Case cases[] = {{{10, 0}, false}, {{0, -10}, false}, {{7, 7}, false}, {{10.5f, 0}, true}, {{0, -10.5f}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move.x << "," << c.move.y);
        ScrollView* v = makeView({400, 300}, ScrollView::Direction::Both);
        v->setContentOffset({-100, -100});
        headless::touchBegan(0, {100, 100});
        headless::touchMoved(0, Vec2(100, 100) + c.move);
        EXPECT_EQ(v->isDragging(), c.drag);
        // Half of 10.5 is 5.25, well under the threshold, so this tells a remembered drag from one
        // judged anew by the current distance.
        headless::touchMoved(0, Vec2(100, 100) + c.move * 0.5f);  // back toward the start
        EXPECT_EQ(v->isDragging(), c.drag) << "a drag stays a drag";
        headless::touchEnded(0, {100, 100});
        // Unlike isDragging, this answer is still there after the touch has ended.
        EXPECT_EQ(v->isTouchMoved(), c.drag);
        if (!c.drag) {
            EXPECT_EQ(v->getContentOffset(), Vec2(-100, -100));
        }
        Director::getInstance()->reset();
    }
}

TEST(ScrollDrag, ATouchThatNeverBecomesADragLeavesEvenAnOffsetOutOfRangeAlone) {
    struct Case {
        const char* what;
        Vec2 last;  // where the touch is last moved to and ends
    };
    // (110, 90) is 10 away on each axis but about 14.1 in a straight line, so the threshold
    // applies to each axis and not to the distance.
    const Case cases[] = {{"a tap", {100, 100}}, {"a move of ten points", {110, 90}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScrollView* v = makeView({400, 300}, ScrollView::Direction::Both);
        v->setContentOffset({60, -250});  // beyond the maximum x and the minimum y: never clamped when set
        headless::touchBegan(0, {100, 100});
        headless::touchMoved(0, c.last);
        headless::touchEnded(0, c.last);
        EXPECT_EQ(v->getContentOffset(), Vec2(60, -250));
        Director::getInstance()->reset();
    }
}

TEST(ScrollTouches, ClaimsInsideItsVisibleViewWithoutSwallowingUnlessAsked) {
    struct Case {
        const char* what;
        Vec2 at;
        bool hideParent, swallow;
        bool viewClaims, lowerAsked;
    };
    // The view's left edge is at x = 50: a touch at 60 is inside it and one at 40 outside.
    const Case cases[] = {
        {"inside: claimed, and the listener below is still asked", {60, 60}, false, false, true, true},
        {"inside with swallowing on: the one below is not asked", {60, 60}, false, true, true, false},
        {"outside the view rectangle", {40, 60}, false, false, false, true},
        {"under an invisible ancestor", {60, 60}, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scene* s = Scene::create();
        Director::getInstance()->runWithScene(s);
        bool lowerAsked = false;
        Node* floor = Node::create();
        auto* l = TouchListener::create();
        // Returns false so that it doesn't claim the touch itself. The lambda refers to a local of
        // this pass, so it must not be called once the pass is over.
        l->onTouchBegan = [&](Touch*) { lowerAsked = true; return false; };
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, floor);
        s->addChild(floor);
        Node* parent = Node::create();
        parent->setVisible(!c.hideParent);
        s->addChild(parent);
        ScrollView* v = ScrollView::create(Size(200, 100));
        v->setPosition(50, 50);
        v->setSwallowTouches(c.swallow);
        parent->addChild(v);
        headless::touchBegan(0, c.at);
        const auto& claimed = Director::getInstance()->getEventDispatcher()->lastReport().claimed;
        EXPECT_EQ(std::count(claimed.begin(), claimed.end(), v) == 1, c.viewClaims);
        EXPECT_EQ(lowerAsked, c.lowerAsked);
        headless::touchEnded(0, c.at);
        Director::getInstance()->reset();
    }
}

TEST(ScrollClipping, ClipsToTheViewWithinAnEnclosingScissorAndRestoresIt) {
    ScrollView* v = makeView({200, 300});
    View* view = Director::getInstance()->getView();
    // Copies the scissor records of the last frame in drawing order, so each list stays valid
    // after further frames.
    auto scissors = [] {
        std::vector<DrawRecord> out;
        for (const auto& r : Director::getInstance()->getRenderer().records())
            if (r.kind == DrawRecord::Kind::Scissor) out.push_back(r);
        return out;
    };
    headless::step();
    auto plain = scissors();
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].what, "on");
    EXPECT_EQ(plain[0].worldRect, Rect(50, 50, 200, 100));
    EXPECT_EQ(plain[1].what, "off");
    EXPECT_FALSE(view->isScissorEnabled());

    // An enclosing scissor, as a clipping parent would leave it during the visit.
    view->setScissorInPoints(0, 0, 100, 120);
    view->enableScissor(true);
    headless::step();
    auto nested = scissors();
    ASSERT_EQ(nested.size(), 2u);
    // The view's (50, 50, 200, 100) meets the enclosing (0, 0, 100, 120) in x 50 to 100 and y 50
    // to 120, hence 50 x 70.
    EXPECT_EQ(nested[0].worldRect, Rect(50, 50, 50, 70));
    // With an enclosing scissor the view must end by putting that rectangle back; switching the
    // scissor off would leave whatever is drawn next unclipped.
    EXPECT_EQ(nested[1].what, "on");
    EXPECT_EQ(nested[1].worldRect, Rect(0, 0, 100, 120));
    EXPECT_TRUE(view->isScissorEnabled());
    EXPECT_EQ(view->getScissorRect(), Rect(0, 0, 100, 120));
    view->enableScissor(false);

    v->setClippingToBounds(false);
    headless::step();
    EXPECT_TRUE(scissors().empty());
}
