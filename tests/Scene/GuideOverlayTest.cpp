// The tutorial overlay and the star hint on buttons of a running scene: where the spotlight,
// pen, stars and tip box go, which overlay is current, and which touches reach the button.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Common/GlobalData.h"
#include "Scene/GuideLayer.h"
#include "Scene/HintLayer.h"
#include "Tlv/Tlv.h"
#include "Util/velmora_mem.h"
#include "eng/ClippingNode.h"
#include "eng/DrawNode.h"
#include "eng/Headless.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/Texture2D.h"
#include "eng/Touch.h"
#include "eng/TextureCache.h"
#include "gui/QNButton.h"
#include "gui/RichText.h"
#include "support/EnterGameBody.h"
#include "support/SceneFixtures.h"
#include "support/WireBytes.h"

using support::WireBytes;

namespace {

// Opens a guide or a star hint over 80 x 60 targets in a headless scene and checks its geometry
// and touch handling against values worked out by hand. The fixture gives its buttons a callback
// that appends their id to one shared list, so the list shows which touches got past the overlay.
// Guides are read back through a static accessor that returns the current one, while a hint is
// returned by the call that adds it. Frames are stepped by hand, because a closed guide is gone
// and a tap has had its effect only after frames have run.
char* tracked(const std::string& s) {
    // The two extra bytes hold the zeros written below, so "tip" takes five bytes. The test keeps
    // no pointer to the buffer and does not free it.
    auto* p = static_cast<char*>(VELMORA_MALLOC(s.size() + 2));
    std::memcpy(p, s.data(), s.size());
    p[s.size()] = p[s.size() + 1] = 0;
    return p;
}

// One step is 0.31415927 rad, or 18 degrees, so twenty points close the circle. Around (200, 400)
// with radius 30, point 19 lies at 342 degrees, about (228.53, 390.73).
eng::Vec2 ringPoint(eng::Vec2 c, int r, int j) {
    const float a = static_cast<float>(j) * 0.31415927f;
    return {c.x + std::cos(a) * static_cast<float>(r), c.y + std::sin(a) * static_cast<float>(r)};
}

class Overlays : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here leaves SetUp at once and the test body does not run, but TearDown still
        // does. It therefore uses static calls only and never touches the scene or menu pointers,
        // which are still null.
        if (!support::useGeneratedResources()) GTEST_SKIP() << "no generated pictures in this build";
        // The size registered here is the base of the expected numbers: half the smaller side, 60,
        // gives the radius 30, and the half sizes 40 and 30 give the edges that the taps probe.
        eng::TextureCache::getInstance()->registerImage("gui/p80x60.png", 80, 60);
        scene = fixtures::runScene();
        menu = eng::Menu::create();
        // With the menu at the origin, a button's position can be used directly as the point to
        // tap and as the expected centre of the guide.
        menu->setPosition(0, 0);
        scene->addChild(menu, 0);
    }
    void TearDown() override {
        // The flag is global and one test sets it. Clearing it here keeps a test that stopped
        // early from leaving the next one with a guide that opens hidden.
        GlobalData::setNewPlayerEnter(false);
        GuideLayer::close();
        // One more frame lets the closed guide go, so the next test does not start with it.
        eng::headless::step();
    }
    // An 80 x 60 button of that id centred at (x, y); its presses are counted.
    QNButton* button(int id, float x, float y) {
        QNButton* b = QNButton::create("gui/p80x60.png", [this, id](eng::Ref*) { pressed.push_back(id); });
        b->setPosition(x, y);
        b->setNodeId(id);
        menu->addChild(b);
        return b;
    }
    static void tap(eng::Vec2 p) {
        eng::headless::tap(p);
        // Two frames follow the tap, so callers can check presses and closed overlays right after
        // the call.
        eng::headless::stepFrames(2);
    }
    eng::Scene* scene = nullptr;
    eng::Menu* menu = nullptr;
    std::vector<int> pressed;
};

using GuideOverlay = Overlays;
using StarHint = Overlays;

} // namespace

TEST_F(GuideOverlay, TheSpotlightPenAndStarsCircleTheTargetAtHalfItsSmallerSide) {
    button(7, 200, 400);
    GuideLayer::show(7, tracked("tip"), 3);
    GuideLayer* g = GuideLayer::getInstance();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getParent(), scene);
    const eng::Vec2 c(200, 400);
    EXPECT_EQ(g->getCentre(), c);
    ASSERT_NE(g->getMask(), nullptr);
    // Being inverted, the mask draws outside its stencil, which makes the circle drawn there the
    // clear spot over the target.
    EXPECT_TRUE(g->getMask()->isInverted());
    auto* stencil = dynamic_cast<eng::DrawNode*>(g->getMask()->getStencil());
    ASSERT_NE(stencil, nullptr);
    EXPECT_EQ(stencil->getPosition(), c);
    EXPECT_EQ(stencil->getShapeCount(), 1u);
    // The pen stands on point 19 of the ring of radius 30, the stars on points 0 to 5.
    const eng::Vec2 pen = ringPoint(c, 30, 19);
    EXPECT_NEAR(g->getPen()->getPositionX(), pen.x, 0.01);
    EXPECT_NEAR(g->getPen()->getPositionY(), pen.y, 0.01);
    ASSERT_EQ(g->getStars().size(), 6u);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const eng::Vec2 p = ringPoint(c, 30, k);
        EXPECT_NEAR(g->getStars()[k]->getPositionX(), p.x, 0.01);
        EXPECT_NEAR(g->getStars()[k]->getPositionY(), p.y, 0.01);
        // The pictures are numbered from 1 and the stars from 0, so star 0 must show
        // gui/guide_star1.png.
        EXPECT_EQ(g->getStars()[k]->getTexture()->getPath().find("gui/guide_star" + std::to_string(k + 1) + ".png") !=
                      std::string::npos,
                  true);
    }
    // Clockwise, 0.08 s a point, the first move to its own point: star 2 reaches point 1 at 0.16 s.
    eng::headless::advance(0.16f, 0.04f);
    const eng::Vec2 p1 = ringPoint(c, 30, 1);
    // Neighbouring ring points are about 9.4 apart (2 x 30 x sin 9°), so half a pixel of tolerance
    // allows for the motion and still tells point 1 from point 2.
    EXPECT_NEAR(g->getStars()[2]->getPositionX(), p1.x, 0.5);
    EXPECT_NEAR(g->getStars()[2]->getPositionY(), p1.y, 0.5);
}

// A target that hangs in no tree has no parent to convert its centre: its own transform,
// which for a parentless node is its position in the world, does.
TEST_F(GuideOverlay, ATargetWithoutAParentIsCentredByItsOwnTransform) {
    struct Case {
        const char* what;
        float ax, ay;  // the target's anchor
        float cx, cy;  // the centre: position + (0.5 - anchor) x size
    } cases[] = {
        {"centred anchor", 0.5f, 0.5f, 300, 200},
        {"lower left anchor", 0, 0, 340, 230},
        {"upper right anchor", 1, 1, 260, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing else holds a sprite without a parent, so this reference keeps it alive for as
        // long as the guide is checked.
        eng::RefPtr<eng::Sprite> loose(eng::Sprite::create("gui/p80x60.png"));
        ASSERT_TRUE(loose);
        loose->setAnchorPoint(eng::Vec2(c.ax, c.ay));
        loose->setPosition(300, 200);
        ASSERT_EQ(loose->getParent(), nullptr);
        eng::RefPtr<GuideLayer> g(GuideLayer::create(loose.get(), tracked("tip"), 3));
        ASSERT_TRUE(g);
        // For the lower left anchor the centre is 300 + 0.5 x 80 = 340 across and 200 + 0.5 x 60 =
        // 230 up.
        EXPECT_EQ(g->getCentre(), eng::Vec2(c.cx, c.cy));
        EXPECT_EQ(g->getRadius(), 30);
        auto* stencil = dynamic_cast<eng::DrawNode*>(g->getMask()->getStencil());
        ASSERT_NE(stencil, nullptr);
        EXPECT_EQ(stencil->getPosition(), eng::Vec2(c.cx, c.cy));
        const eng::Vec2 pen = ringPoint({c.cx, c.cy}, 30, 19);
        EXPECT_NEAR(g->getPen()->getPositionX(), pen.x, 0.01);
        EXPECT_NEAR(g->getPen()->getPositionY(), pen.y, 0.01);
        // Creating a guide is enough to make it the current one, even though it was never shown
        // through the static call or added to a scene.
        EXPECT_EQ(GuideLayer::getInstance(), g.get());
        // The guide goes once this reference is dropped and a frame has passed, and its end must
        // clear the current guide as well.
        g.reset();
        eng::headless::step();
        EXPECT_EQ(GuideLayer::getInstance(), nullptr);
    }
}

TEST_F(GuideOverlay, TheTipBoxOpensTowardTheScreenCentre) {
    struct Case {
        const char* where;
        float x, y;
        const char* picture;  // null: no tip
        // The box's anchor, then the positions of the box and of the tip. For "upper left" the
        // centre (200, 400) moves by the radius to the box corner (230, 370), and 20 further each
        // way puts the tip at (250, 350).
        float ax, ay, bx, by, tx, ty;
    } cases[] = {
        {"upper left", 200, 400, "gui/guide_bg1.png", 0, 1, 230, 370, 250, 350},
        {"upper right", 760, 400, "gui/guide_bg2.png", 1, 1, 730, 370, 710, 350},
        {"lower left", 200, 100, "gui/guide_bg3.png", 0, 0, 230, 130, 250, 150},
        {"lower right", 760, 100, "gui/guide_bg4.png", 1, 0, 730, 130, 710, 150},
        {"on the centre line, above", 480, 400, "gui/guide_bg1.png", 0, 1, 510, 370, 530, 350},
        {"on the centre line, below", 480, 100, nullptr, 0, 0, 0, 0, 0, 0},
    };
    // Buttons from earlier cases stay in the menu, so each case takes a new id, starting at 21, to
    // be sure the lookup finds its own target.
    int id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        button(++id, c.x, c.y);
        GuideLayer::show(id, tracked("tip text"), 8);
        eng::headless::step();
        GuideLayer* g = GuideLayer::getInstance();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->getStars().size(), 6u);
        if (!c.picture) {
            EXPECT_EQ(g->getTip(), nullptr);
            EXPECT_EQ(g->getTipBox(), nullptr);
            continue;
        }
        ASSERT_NE(g->getTipBox(), nullptr);
        EXPECT_NE(g->getTipBox()->getTexture()->getPath().find(c.picture), std::string::npos);
        EXPECT_EQ(g->getTipBox()->getAnchorPoint(), eng::Vec2(c.ax, c.ay));
        EXPECT_EQ(g->getTipBox()->getPosition(), eng::Vec2(c.bx, c.by));
        ASSERT_NE(g->getTip(), nullptr);
        // The tip is a child of the guide and not of the box, so both positions are in the same
        // space and can be compared directly.
        EXPECT_EQ(g->getTip()->getParent(), g);
        EXPECT_EQ(g->getTip()->getWidth(), 200);
        EXPECT_TRUE(g->getTip()->areLinksAllowed());
        EXPECT_EQ(g->getTip()->getPosition(), eng::Vec2(c.tx, c.ty));
        // The tip starts 20 inside the box corner, and the same margin on the far side makes the
        // box 40 larger in each direction.
        EXPECT_EQ(g->getTipBox()->getContentSize().width, g->getTip()->getContentSize().width + 40);
        EXPECT_EQ(g->getTipBox()->getContentSize().height, g->getTip()->getContentSize().height + 40);
    }
}

TEST_F(GuideOverlay, NoTextOrNoLengthGivesNoTipAndAnUnknownIdOnlyClosesThePrevious) {
    button(7, 200, 400);
    GuideLayer::show(7, nullptr, 5);
    ASSERT_NE(GuideLayer::getInstance(), nullptr);
    EXPECT_EQ(GuideLayer::getInstance()->getTip(), nullptr);
    GuideLayer::show(7, tracked("x"), 0);
    eng::headless::step();
    ASSERT_NE(GuideLayer::getInstance(), nullptr);
    EXPECT_EQ(GuideLayer::getInstance()->getTip(), nullptr);
    GuideLayer* before = GuideLayer::getInstance();
    // This reference keeps the old guide alive after it is closed, so that its parent can still be
    // read below.
    eng::RefPtr<GuideLayer> hold(before);
    GuideLayer::show(999, tracked("lost"), 4);
    EXPECT_EQ(before->getParent(), nullptr) << "the previous guide is closed all the same";
    hold.reset();
    // No guide was built for the unknown id, so once the last reference to the old one is gone
    // nothing may be current.
    EXPECT_EQ(GuideLayer::getInstance(), nullptr);
}

TEST_F(GuideOverlay, TheNewestGuideIsCurrentEvenBeforeTheClosedOneIsGone) {
    button(7, 200, 400);
    button(8, 760, 100);
    GuideLayer::show(7, nullptr, 0);
    eng::headless::step();
    eng::RefPtr<GuideLayer> first(GuideLayer::getInstance());
    ASSERT_TRUE(first);
    GuideLayer::show(8, nullptr, 0);  // a later frame
    EXPECT_EQ(first->getParent(), nullptr) << "the first one is closed";
    // The first guide's last reference goes only after the second was built. Its end must not
    // clear the current guide, which by now is the second.
    first.reset();
    EXPECT_NE(GuideLayer::getInstance(), nullptr);
    EXPECT_EQ(GuideLayer::getInstance()->getCentre(), eng::Vec2(760, 100));
    eng::headless::step();

    // The same frame: the closed one still exists while the next is built.
    GuideLayer* second = GuideLayer::getInstance();
    eng::RefPtr<GuideLayer> pending(second);
    GuideLayer::show(7, nullptr, 0);
    GuideLayer* third = GuideLayer::getInstance();
    EXPECT_NE(third, second);
    EXPECT_EQ(second->getParent(), nullptr);
    pending.reset();  // the closed one goes
    EXPECT_EQ(GuideLayer::getInstance(), third);
    GuideLayer::hide();
    EXPECT_FALSE(third->isVisible());
    // Without arguments, show only makes the current guide visible again; it builds no new one.
    GuideLayer::show();
    EXPECT_TRUE(third->isVisible());
    GuideLayer::close();
    eng::headless::step();
    EXPECT_EQ(GuideLayer::getInstance(), nullptr);
}

TEST_F(GuideOverlay, ATouchJustInsideClosesAndPressesTheButtonOnePixelOutsideDoesNeither) {
    button(7, 200, 400);
    button(9, 100, 400);  // another button the guide covers
    GuideLayer::show(7, nullptr, 0);
    eng::headless::step();
    tap({100, 400});
    EXPECT_TRUE(pressed.empty()) << "swallowed";
    tap({159, 400});  // 1 px left of the target's rectangle
    EXPECT_TRUE(pressed.empty());
    ASSERT_NE(GuideLayer::getInstance(), nullptr);
    // The point lies about 49 from the centre, well outside the spotlight's radius of 30. What
    // counts for a touch is the button's rectangle, from (160, 370), and not the circle.
    tap({161, 371});  // just inside its lower left corner
    EXPECT_EQ(pressed, std::vector<int>{7});
    EXPECT_EQ(GuideLayer::getInstance(), nullptr);
}

TEST_F(GuideOverlay, UnderTheNewPlayerFlagItStaysHiddenAndPassesEveryTouchUntilShown) {
    button(7, 200, 400);
    button(9, 100, 400);
    // The flag has to be set before the guide is opened, since it decides whether the guide starts
    // out hidden.
    GlobalData::setNewPlayerEnter(true);
    GuideLayer::show(7, nullptr, 0);
    eng::headless::step();
    ASSERT_NE(GuideLayer::getInstance(), nullptr);
    EXPECT_FALSE(GuideLayer::getInstance()->isVisible());
    tap({100, 400});
    tap({200, 400});
    EXPECT_EQ(pressed, (std::vector<int>{9, 7}));
    EXPECT_NE(GuideLayer::getInstance(), nullptr) << "a hidden guide does not close";
    eng::RefPtr<eng::Touch> onTarget(new eng::Touch(0, {200, 400}));
    onTarget->release();  // the RefPtr's reference is the only one
    EXPECT_FALSE(GuideLayer::getInstance()->commonIsNeedClose(onTarget.get())) << "hidden: not even on its target";
    EXPECT_TRUE(GuideLayer::getInstance()->commonIsNeedPassby(onTarget.get()));
    GlobalData::setNewPlayerEnter(false);
    GuideLayer::show();
    EXPECT_TRUE(GuideLayer::getInstance()->isVisible());
    EXPECT_TRUE(GuideLayer::getInstance()->commonIsNeedClose(onTarget.get()));
    tap({100, 400});
    // The count stays at two: now that the guide is visible, it swallows the same tap that reached
    // button 9 before.
    EXPECT_EQ(pressed.size(), 2u);
}

TEST_F(GuideOverlay, ScriptItem40OpensTheGuideWithItsTip) {
    button(1110, 200, 400);
    const std::string text = "press here";
    // The value is a 4-byte id, a 2-byte text length and the 10 text bytes, 16 in all. The script
    // puts a 2-byte item number and a 4-byte value length in front, which makes 22 bytes.
    const std::string value = WireBytes().i32(1110).u16(static_cast<int>(text.size())).raw(text).str();
    const std::string script = WireBytes().u16(40).i32(static_cast<int>(value.size())).raw(value).str();
    start_svrctrl(script.data(), static_cast<long>(script.size()));
    ASSERT_NE(GuideLayer::getInstance(), nullptr);
    ASSERT_NE(GuideLayer::getInstance()->getTip(), nullptr);
    EXPECT_EQ(GuideLayer::getInstance()->getTip()->getMarkup(), text);
    EXPECT_EQ(GuideLayer::getInstance()->getCentre(), eng::Vec2(200, 400));
}

TEST_F(StarHint, EveryTouchPassesAndOnlyOneOnTheNodeRemovesIt) {
    QNButton* b = button(7, 200, 400);
    button(9, 100, 400);
    HintLayer* hint = HintLayer::addTo(b);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getParent(), b);
    EXPECT_EQ(hint->getLocalZOrder(), 100);
    EXPECT_EQ(hint->getContentSize(), eng::Size(80, 60));
    ASSERT_EQ(hint->getStars().size(), 6u);
    // The ring is centred on the node in its own space, radius 30.
    const eng::Vec2 p0 = ringPoint({40, 30}, 30, 0);
    // In the button's own space the centre is (40, 30), so star 0 stands at (70, 30) wherever the
    // button itself is placed.
    EXPECT_NEAR(hint->getStars()[0]->getPositionX(), p0.x, 0.01);
    EXPECT_NEAR(hint->getStars()[0]->getPositionY(), p0.y, 0.01);
    eng::headless::step();
    tap({100, 400});
    EXPECT_EQ(pressed, std::vector<int>{9});
    EXPECT_EQ(b->getChildByTag(hint->getTag()) == hint || hint->getParent() == b, true) << "a touch elsewhere keeps it";
    // The next tap takes the hint off its button, and this reference keeps the object alive so
    // that its missing parent can be checked.
    eng::RefPtr<HintLayer> watch(hint);
    tap({200, 400});
    EXPECT_EQ(pressed, (std::vector<int>{9, 7}));
    EXPECT_EQ(watch->getParent(), nullptr);
    EXPECT_EQ(HintLayer::addTo(nullptr), nullptr);
}
