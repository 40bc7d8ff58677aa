/*
 * Checks the visible rectangle that VisibleRect derives from the frame size and a design of 960 x
 * 540 with fixed width. The rectangle is kept between calls, so a changed frame size counts only
 * after reset(). The helper screen() therefore sets the frame, then the design, and resets last.
 */
#include <gtest/gtest.h>

#include "Util/VisibleRect.h"
#include "eng/Director.h"
#include "eng/View.h"

namespace {

// The width stays 960 and the height follows the frame: 1280 x 800 gives 800 * 960 / 1280 = 600.
void screen(float w, float h) {
    eng::View* v = eng::Director::getInstance()->getView();
    v->setFrameSize(w, h);
    v->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    VisibleRect::reset();
}

TEST(VisibleRect, FixedWidthGeometryOnScreens) {
    // The height is a whole number while the points are floats: a visible height of 599.9 must be
    // reported as 599, cut and not rounded.
    struct Case { float w, h; int height; eng::Vec2 center, top, rightTop; };
    for (const Case& c : {Case{1280, 800, 600, {480, 300}, {480, 600}, {960, 600}},
                          Case{1920, 1080, 540, {480, 270}, {480, 540}, {960, 540}},
                          Case{1280, 599.9f * 1280 / 960, 599, {480, 599.9f / 2}, {480, 599.9f}, {960, 599.9f}}}) {
        SCOPED_TRACE(c.h);
        screen(c.w, c.h);
        EXPECT_EQ(VisibleRect::getVisibleWidth(), 960);
        EXPECT_EQ(VisibleRect::getVisibleHeight(), c.height);
        EXPECT_NEAR(VisibleRect::center().y, c.center.y, 0.01);
        EXPECT_FLOAT_EQ(VisibleRect::center().x, c.center.x);
        EXPECT_NEAR(VisibleRect::top().y, c.top.y, 0.01);
        EXPECT_FLOAT_EQ(VisibleRect::rightTop().x, c.rightTop.x);
        EXPECT_EQ(VisibleRect::leftBottom(), eng::Vec2(0, 0));
        EXPECT_FLOAT_EQ(VisibleRect::getScaleX(), c.w / 960);
    }
}

TEST(VisibleRect, KeepsTheRectangleUntilReset) {
    screen(1280, 800);
    EXPECT_EQ(VisibleRect::getVisibleHeight(), 600);
    eng::Director::getInstance()->getView()->setFrameSize(1920, 1080);
    EXPECT_EQ(VisibleRect::getVisibleHeight(), 600) << "a size change is not seen before reset";
    VisibleRect::reset();
    EXPECT_EQ(VisibleRect::getVisibleHeight(), 540);
}

} // namespace
