/*
 * Checks a health bar through what the headless renderer records rather than through pixels. The
 * fixture registers pictures of known sizes, bar() puts a bar into the scene, and drawn() steps
 * one frame and hands back the renderer. The tests then read scissor rectangles, world rectangles
 * and the order of the records, which together show how the fill is cut, how it sits in scaled or
 * clipped parents and what covers what. The records describe the last frame, so a changed bar has
 * to be stepped before it is read.
 */
#include <gtest/gtest.h>

#include "GuiFixture.h"
#include "eng/Headless.h"
#include "eng/Renderer.h"
#include "eng/ScrollView.h"
#include "eng/TextureCache.h"
#include "gui/QNClipSprite.h"
#include "gui/QNHealthBar.h"

namespace {

class HealthBar : public gui_test::GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        auto* textures = eng::TextureCache::getInstance();
        // Background and fill are both 200 points wide, so one percent of the fill is 2 points in
        // the expected cuts.
        textures->registerImage("bar/bg.png", 200, 20);
        textures->registerImage("bar/fill.png", 200, 20);
        textures->registerImage("bar/other.png", 30, 30);
    }
    // The step comes first because the records exist only once a frame has been drawn. Further
    // getRenderer() calls in the same test read that same frame until the next step.
    static const eng::Renderer& drawn() {
        eng::headless::step();
        return eng::Director::getInstance()->getRenderer();
    }
    // The fill's quad as drawn last frame.
    static const eng::DrawRecord& fillQuad() {
        const eng::DrawRecord* r = eng::Director::getInstance()->getRenderer().findByTexture("bar/fill.png");
        EXPECT_NE(r, nullptr);
        // EXPECT_NE notes the failure but lets the test run on, so a missing quad still needs a
        // valid object behind the returned reference. The static empty record outlives the call.
        static eng::DrawRecord none;
        return r ? *r : none;
    }
    QNHealthBar* bar(int percent, eng::Node* parent = nullptr) {
        // Without a parent the bar goes straight into the scene. Its position is left alone, so
        // its lower left corner is at the parent's origin until a test moves it.
        QNHealthBar* b =
            QNHealthBar::nodeWithSprite(eng::Sprite::create("bar/bg.png"), eng::Sprite::create("bar/fill.png"), percent);
        (parent ? parent : scene)->addChild(b);
        return b;
    }
};

} // namespace

TEST_F(HealthBar, FillIsCutToItsPercentOfTheWidth) {
    struct Case {
        const char* what;
        int percent;
        int stored;
        float width;
    };
    const Case cases[] = {
        {"half of 200", 50, 50, 100},
        {"nothing", 0, 0, 0},
        {"negative is stored as 0", -5, 0, 0},
        {"above 100 shows the whole fill", 150, 150, 300},
        {"all", 100, 100, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at 10, a value no case uses, so the numbers checked below must come from
        // setPercent().
        QNHealthBar* b = bar(10);
        b->setPosition(40, 60);
        b->setPercent(c.percent);
        EXPECT_EQ(b->getFill()->getPercent(), c.stored);
        // Called for its step; the records are then fetched through fillQuad().
        drawn();
        const eng::DrawRecord& q = fillQuad();
        // Holds at 0 percent too: the quad is still recorded, with a scissor of zero width.
        EXPECT_TRUE(q.scissorOn);
        // The cut is 200 * percent / 100 from the bar's left edge. At 150 it is 300 wide, more
        // than the 200 of the picture, so nothing is cut off.
        EXPECT_EQ(q.scissor, eng::Rect(40, 60, c.width, 20));
        // The fill is never stretched, and the background is not clipped.
        EXPECT_EQ(q.worldRect, eng::Rect(40, 60, 200, 20));
        const eng::DrawRecord* bg = eng::Director::getInstance()->getRenderer().findByTexture("bar/bg.png");
        ASSERT_NE(bg, nullptr);
        EXPECT_FALSE(bg->scissorOn);
        // Takes the bar out before the next case, whose lookup by texture name would otherwise
        // also meet this one.
        b->removeFromParent();
    }
}

TEST_F(HealthBar, ViewRectFollowsTheScalesOfEveryAncestor) {
    struct Case {
        const char* what;
        float sx, sy;
        eng::Rect view;     // of the fill
        eng::Rect scissor;  // at 50 percent
    };
    // Parent at (300, 100); the bar at (0, 0) in it.
    const Case cases[] = {
        {"scaled by 0.5: left 100 points of the picture, 50 on screen", 0.5f, 0.5f, {300, 100, 100, 10},
         {300, 100, 50, 10}},
        {"mirrored: starts a whole width to the left", -1, 1, {100, 100, 200, 20}, {100, 100, 100, 20}},
        {"mirrored vertically: starts a whole height below", 1, -1, {300, 80, 200, 20}, {300, 80, 100, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The scale sits on the parent, not on the bar, so the view rectangle has to be worked out
        // through the ancestors.
        eng::Node* parent = eng::Node::create();
        parent->setPosition(300, 100);
        parent->setScaleX(c.sx);
        parent->setScaleY(c.sy);
        scene->addChild(parent);
        QNHealthBar* b = bar(50, parent);
        // With scale -1 the 200 wide fill runs from 300 back to 100. The rectangle is given with
        // its lower left corner at 100 and a positive width.
        EXPECT_EQ(b->getFill()->getViewRect(), c.view);
        drawn();
        // Mirrored or not, the cut begins at the left edge on screen: for scale -1 at 50 percent
        // it keeps x 100..200 of the 100..300 covered.
        EXPECT_EQ(fillQuad().scissor, c.scissor);
        parent->removeFromParent();
    }
}

TEST_F(HealthBar, InsideAClippedViewTheCutIsIntersectedAndTheViewsClipRestored) {
    // A 150 x 100 scroll view at (0, 0); a full bar at (100, 10) in it, then a picture
    // drawn after the bar inside the view, then one outside the view.
    eng::ScrollView* view = eng::ScrollView::create(eng::Size(150, 100));
    scene->addChild(view);
    eng::Node* content = view->getContainer();
    content->setContentSize(eng::Size(150, 100));
    view->setContentOffset(eng::Vec2(0, 0));
    QNHealthBar* b = bar(100, content);
    b->setPosition(100, 10);
    eng::Sprite* after = eng::Sprite::create("bar/other.png");
    after->setPosition(20, 20);
    // Order 5 puts this picture after the bar, so it shows which clip is in force once the fill
    // has been drawn.
    content->addChild(after, 5);
    eng::Sprite* outside = eng::Sprite::create("bar/other.png");
    outside->setPosition(500, 300);
    scene->addChild(outside, 5);

    const eng::Renderer& r = drawn();
    // The fill covers x 100..300 and the view ends at 150, which leaves 50 points. Its y range
    // 10..30 lies wholly inside the view.
    EXPECT_EQ(fillQuad().scissor, eng::Rect(100, 10, 50, 20));
    std::vector<const eng::DrawRecord*> others;
    for (const eng::DrawRecord& d : r.records())
        if (d.kind == eng::DrawRecord::Kind::Quad && d.what.ends_with("bar/other.png")) others.push_back(&d);
    ASSERT_EQ(others.size(), 2u);
    EXPECT_TRUE(others[0]->scissorOn);
    // The view's own rectangle is back after the fill. Merely switching the scissor off would let
    // later content spill out of the view.
    EXPECT_EQ(others[0]->scissor, eng::Rect(0, 0, 150, 100));
    EXPECT_FALSE(others[1]->scissorOn);
}

TEST_F(HealthBar, CaptionIsCentredAndChangesWithSetText) {
    std::string cap = "ab";
    QNHealthBar* b = QNHealthBar::nodeWithSprite(eng::Scale9Sprite::create("bar/bg.png"),
                                                 eng::Scale9Sprite::create("bar/fill.png"), 40, 200, 20, cap.data(),
                                                 static_cast<int>(cap.size()));
    scene->addChild(b);
    ASSERT_NE(b->getCaption(), nullptr);
    // Half of the 200 x 20 given to the factory. The bar's own content size stays zero, as checked
    // below, so it can't serve for centring.
    EXPECT_EQ(b->getCaption()->getPosition(), eng::Vec2(100, 10));
    EXPECT_EQ(b->getCaption()->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_EQ(b->getContentSize(), eng::Size(0, 0));
    std::string other = "xyz";
    b->setText(other.data(), static_cast<int>(other.size()));
    const eng::Renderer& r = drawn();
    EXPECT_NE(r.findByText("xyz"), nullptr);
    EXPECT_EQ(r.findByText("ab"), nullptr);
    // The nine-slice fill is cut at 40 % of its 200 points: every patch carries the cut.
    int patches = 0;
    for (const eng::DrawRecord& d : r.records()) {
        if (d.kind != eng::DrawRecord::Kind::Quad || !d.what.ends_with("bar/fill.png")) continue;
        ++patches;
        EXPECT_EQ(d.scissor, eng::Rect(0, 0, 80, 20));
    }
    // Without this the test would pass if no patch had been drawn and the loop had checked
    // nothing.
    EXPECT_GT(patches, 0);
}

TEST_F(HealthBar, BarWithoutFillIgnoresPercentAndClipSpriteNeedsAPicture) {
    QNHealthBar* b = QNHealthBar::nodeWithSprite(eng::Sprite::create("bar/bg.png"), nullptr, 30);
    scene->addChild(b);
    // With no fill to cut and no caption to change, both calls must simply return.
    b->setPercent(80);
    b->setText("a", 1);
    EXPECT_EQ(b->getFill(), nullptr);
    const eng::Renderer& r = drawn();
    EXPECT_NE(r.findByTexture("bar/bg.png"), nullptr);
    EXPECT_EQ(QNClipSprite::nodeWithSprite(static_cast<eng::Sprite*>(nullptr)), nullptr);
}

TEST_F(HealthBar, BackgroundFillAndCaptionAreDrawnInThatOrderCaptionAtTheWholeCentre) {
    std::string cap = "hp";
    QNHealthBar* b = QNHealthBar::nodeWithSprite(eng::Scale9Sprite::create("bar/bg.png"),
                                                 eng::Scale9Sprite::create("bar/fill.png"), 60, 201, 21, cap.data(),
                                                 static_cast<int>(cap.size()));
    scene->addChild(b);
    EXPECT_EQ(b->getCaption()->getPosition(), eng::Vec2(100, 10)) << "halves of 201 x 21 in whole points";
    const eng::Renderer& r = drawn();
    // -1 means not seen yet. A nine-slice picture gives several quads, so the order is judged by
    // the last background patch and by the first and last fill patch.
    long lastBackground = -1, firstFill = -1, lastFill = -1, caption = -1;
    const auto& records = r.records();
    for (size_t i = 0; i < records.size(); ++i) {
        const eng::DrawRecord& d = records[i];
        const long at = static_cast<long>(i);
        if (d.kind == eng::DrawRecord::Kind::Text && d.what == "hp") caption = at;
        if (d.kind != eng::DrawRecord::Kind::Quad) continue;
        if (d.what.ends_with("bar/bg.png")) lastBackground = at;
        if (d.what.ends_with("bar/fill.png")) {
            if (firstFill < 0) firstFill = at;
            lastFill = at;
        }
    }
    ASSERT_GE(lastBackground, 0);
    ASSERT_GE(firstFill, 0);
    ASSERT_GE(caption, 0);
    EXPECT_LT(lastBackground, firstFill) << "the fill covers the background";
    EXPECT_LT(lastFill, caption) << "the caption is over the fill";
    // The nine-slice fill is stretched to the bar's size (its picture is 200 x 20).
    eng::Rect fillArea;
    // The picture is the first child of the clipping node. Its patches are joined into one area,
    // the first one starting it.
    for (const eng::DrawRecord* d : r.recordsOfNode(b->getFill()->getChildren().front()))
        fillArea = fillArea.size.width > 0 ? fillArea.unionWith(d->worldRect) : d->worldRect;
    EXPECT_EQ(fillArea.origin, eng::Vec2(0, 0));
    EXPECT_FLOAT_EQ(fillArea.size.width, 201);  // the sum of its patches
    EXPECT_FLOAT_EQ(fillArea.size.height, 21);
}

TEST_F(HealthBar, HiddenFillQueuesNothing) {
    QNHealthBar* b = bar(50);
    b->getFill()->setVisible(false);
    const eng::Renderer& r = drawn();
    // Looks at every record of the node, not just quads, so a scissor switched on or off around a
    // hidden picture would be noticed.
    EXPECT_TRUE(r.recordsOfNode(b->getFill()).empty()) << "no scissor commands either";
    EXPECT_EQ(r.findByTexture("bar/fill.png"), nullptr);
    EXPECT_NE(r.findByTexture("bar/bg.png"), nullptr);
}
