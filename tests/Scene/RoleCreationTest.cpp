// Role creation: the suggested name, the choice of a figure with its slides and fades, and
// the creation request.
#include "RoleScreensFixture.h"

#include "Net/velmora_msgParse.h"
#include "Scene/RoleCreateLayer.h"
#include "gui/QNButton.h"
#include "eng/EditBox.h"
#include "eng/IMEDispatcher.h"
#include "eng/Sprite.h"
#include "support/PictureChildren.h"
#include "support/ShownTexts.h"
#include "support/WireBytes.h"

namespace {
// Tests the role-creation popup by opening it as a player without roles does, feeding it name
// replies, choosing figures and reading the requests that reach the peer. Opening already asks for
// a name, so frame 0 belongs to that request and later requests count from 1. Choosing a figure
// starts slides that last 0.3 s, and the tests advance the headless clock to look at them halfway
// and at the end. Positions are absolute values on the 960 x 540 design.
class RoleCreation : public RoleScreens {
protected:
    RoleCreateLayer* open() {
        RoleListSceneLayer* s = visit({});  // the first visit without roles opens creation
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. That is why the tests check the returned pointer themselves.
        EXPECT_NE(s, nullptr);
        return RoleCreateLayer::getInstance();
    }
    static void suggest(const std::string& name) {
        // Goes straight to the parser and not through the peer, so the box has its new text as
        // soon as this returns and no waiting is needed.
        std::string body = support::WireBytes().str16(name).str();
        velmora_msgParse(0x1058, body.data(), static_cast<long>(body.size()));
    }
    // A zero 16-bit field and the account; the creation request starts with the same two.
    std::string nameRequest() { return LoopbackPeer::frame(0x1057, support::WireBytes().u16(0).str16("acc-1").str()); }
};
} // namespace

TEST_F(RoleCreation, OpeningAndEachDiceTapAskForOneName) {
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    // Before any tap there is exactly one request, the one made by opening.
    EXPECT_EQ(sentCodes(), std::vector<uint16_t>{0x1057});
    EXPECT_EQ(peer.frames()[0], nameRequest());
    c->onClickNick(nullptr);
    c->onClickNick(nullptr);
    ASSERT_TRUE(peer.waitForFrames(3));  // a loaded machine may take longer than the pump
    EXPECT_EQ(sentCodes(), (std::vector<uint16_t>{0x1057, 0x1057, 0x1057}));
}

TEST_F(RoleCreation, ASuggestedNameReplacesATypedOneAndAnEmptyOneChangesNothing) {
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    c->getNameBox()->setText("typed");
    // The cases build on each other: the second must still show the name from the first. The third
    // has 30 characters, so a suggested name is not held to the 20 that can be typed.
    struct Case {
        std::string suggested, shown;
    } cases[] = {{"云中客", "云中客"}, {"", "云中客"}, {std::string(30, 'x'), std::string(30, 'x')}};
    for (const Case& k : cases) {
        suggest(k.suggested);
        EXPECT_EQ(c->getNikeName(), k.shown) << k.suggested;
    }
}

TEST_F(RoleCreation, ChoosingAFigureSlidesTheMarkerNamesAndPictures) {
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    const float cx = 480, cy = 270;
    // Figure 0 is chosen at the start, so this moves up three places: the marker goes from 200 to
    // 200 + 3 * 110 = 530.
    c->selectRole(3);
    // Halfway through the 0.3 s: the marker halfway from 200, the pictures half faded.
    eng::headless::advance(0.15f);
    // Half of the way is 200 + 330 / 2 = 365, and half of 255 is about 128. The tolerances allow
    // for the clock moving in whole steps.
    EXPECT_NEAR(c->getMarker()->getPosition().x, 365, 20);
    EXPECT_NEAR(c->getChildByTag(200)->getOpacity(), 128, 16);
    EXPECT_NEAR(c->getChildByTag(203)->getOpacity(), 128, 16);
    // The new picture comes in from the left edge, 0 to 480, so it is near 240 at half time.
    EXPECT_NEAR(c->getChildByTag(203)->getPosition().x, 240, 30);
    eng::headless::advance(0.15f);
    // One more step lets the end of the slides be handled before exact positions are compared.
    eng::headless::step();
    EXPECT_EQ(c->getMarker()->getPosition(), eng::Vec2(530, cy - 30));
    // All three names move along with the marker, 10 to its left, though one is visible. A name
    // shown later is therefore already in place.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c->getSchoolName(i)->getPosition(), eng::Vec2(520, cy - 30)) << i;
    EXPECT_TRUE(c->getSchoolName(1)->isVisible());
    EXPECT_FALSE(c->getSchoolName(0)->isVisible());
    EXPECT_TRUE(c->getSchoolPicture(1)->isVisible());
    eng::Node* p200 = c->getChildByTag(200);
    eng::Node* p203 = c->getChildByTag(203);
    ASSERT_NE(p200, nullptr);
    ASSERT_NE(p203, nullptr);
    // Going up, the old picture leaves to the right edge and ends fully faded, while the new one
    // reaches the centre.
    EXPECT_EQ(p200->getPosition(), eng::Vec2(960, cy));
    EXPECT_EQ(p200->getOpacity(), 0);
    EXPECT_EQ(p203->getPosition(), eng::Vec2(cx, cy));
    EXPECT_EQ(p203->getOpacity(), 255);
    // The image under a head marks the chosen figure, so it has to move from head 0 to head 3.
    EXPECT_TRUE(c->getHead(3)->getBottomImage()->isVisible());
    EXPECT_FALSE(c->getHead(0)->getBottomImage()->isVisible());

    // Back to a lower figure: the pictures travel the other way.
    c->selectRole(1);
    eng::Node* p201 = c->getChildByTag(201);
    // Checked before the clock moves: picture 201 is set at the right edge by the call itself, and
    // 203 will leave to the left.
    EXPECT_EQ(p201->getPosition(), eng::Vec2(960, cy));
    eng::headless::advance(0.3f);
    eng::headless::step();
    EXPECT_EQ(p203->getPosition(), eng::Vec2(0, cy));
    EXPECT_EQ(p201->getPosition(), eng::Vec2(cx, cy));
    EXPECT_TRUE(c->getSchoolName(0)->isVisible());

    // The same figure, or one outside 0-5, changes nothing.
    for (int k : {1, -1, 6}) {
        c->selectRole(k);
        EXPECT_EQ(c->getSelected(), 1) << k;
        EXPECT_EQ(c->getMarker()->getNumberOfRunningActions(), 0u) << k;
    }
}

TEST_F(RoleCreation, CreateSendsTheFigureNameAndDeviceOrRefusesAnEmptyName) {
    // The device id is taken from the environment. It is set for the whole process, so it is
    // removed again at the end.
    setenv("VELMORA_IMEI", "imei-9", 1);
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    c->getNameBox()->setText("");
    c->onClickCreate(nullptr);
    eng::headless::step();
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "用户名不能为空"));
    // Still just the request from opening: the empty name was stopped before anything was sent.
    EXPECT_EQ(sentCodes(), std::vector<uint16_t>{0x1057});
    // The message box is closed before the second attempt, which has to succeed.
    Tlv_msgbox::closeMsgBox();

    c->selectRole(5);
    c->getNameBox()->setText("abc");
    c->onClickCreate(nullptr);
    ASSERT_TRUE(peer.waitForFrames(2));
    // Figure 5 goes out as 105, so the request numbers the figures from 100. The name follows it
    // and the device id comes last.
    EXPECT_EQ(peer.frames()[1], LoopbackPeer::frame(0x1007, support::WireBytes()
                                                                .u16(0)
                                                                .str16("acc-1")
                                                                .i32(105)
                                                                .str16("abc")
                                                                .str16("")
                                                                .str16("imei-9")
                                                                .str()));
    EXPECT_EQ(RoleCreateLayer::getInstance(), c);  // the popup stays open
    unsetenv("VELMORA_IMEI");
}

// Where the popup's parts stand on the 960 x 540 design (left 0, bottom 0, right 960,
// top 540, centre (480, 270)), what the name box takes, and taps on the heads.
TEST_F(RoleCreation, ThePartsStandWhereTheDesignPutsThemAndATapOnAHeadChoosesIt) {
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    eng::EditBox* box = c->getNameBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getContentSize(), eng::Size(150, 30));
    EXPECT_EQ(box->getPosition(), eng::Vec2(440, 35));
    EXPECT_EQ(box->getLocalZOrder(), 4);
    EXPECT_EQ(box->getFontSize(), 20);
    EXPECT_EQ(box->getPlaceHolder(), "输入名字");
    EXPECT_EQ(box->getReturnType(), eng::EditBox::KeyboardReturnType::Done);
    EXPECT_EQ(box->getOpacity(), 188);
    // The popup has no getter for these two pictures, so they are found by their image file.
    // Exactly one of each is expected, as a second would be drawn over the first.
    std::vector<eng::Sprite*> plate = testsupport::childSpritesShowing(c, "gui/mo_m4.png");
    std::vector<eng::Sprite*> headRow = testsupport::childSpritesShowing(c, "gui/mo_m3.png");
    ASSERT_EQ(plate.size(), 1u);
    ASSERT_EQ(headRow.size(), 1u);
    // The state right after opening, with figure 0 chosen: name and picture of school 0 are
    // visible, and those of 1 and 2 stand in the same places hidden.
    struct Part {
        const char* what;
        eng::Node* node;
        eng::Vec2 at;
        int z;
        bool visible;
    } parts[] = {
        {"school plate", plate[0], {897, 340}, 2, true},
        {"head row", headRow[0], {480, 140}, 2, true},
        {"marker", c->getMarker(), {200, 240}, 2, true},
        {"school name 0", c->getSchoolName(0), {190, 240}, 4, true},
        {"school name 1", c->getSchoolName(1), {190, 240}, 4, false},
        {"school name 2", c->getSchoolName(2), {190, 240}, 4, false},
        {"school picture 0", c->getSchoolPicture(0), {900, 358}, 4, true},
        {"school picture 1", c->getSchoolPicture(1), {900, 358}, 4, false},
        {"school picture 2", c->getSchoolPicture(2), {900, 358}, 4, false},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.what);
        ASSERT_NE(p.node, nullptr);
        EXPECT_EQ(p.node->getPosition(), p.at);
        EXPECT_EQ(p.node->getLocalZOrder(), p.z);
        EXPECT_EQ(p.node->isVisible(), p.visible);
    }
    for (int k = 0; k < RoleCreateLayer::kFigures; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(c->getHead(k), nullptr);
        // Heads are 110 apart from x = 200, so the last one, figure 5, is at 750. The marker uses
        // the same steps.
        EXPECT_EQ(c->getHead(k)->getPosition(), eng::Vec2(200 + 110 * k, 140));
        EXPECT_EQ(c->getHead(k)->getTag(), 100 + k);
        EXPECT_EQ(c->getHead(k)->getParent()->getLocalZOrder(), 3) << "the button menu";
    }
    // A tap on a head chooses its figure; more than 20 characters cannot be typed.
    for (int k : {3, 1, 5, 0}) {
        eng::headless::tap({200.0f + 110.0f * static_cast<float>(k), 140});
        eng::headless::advance(0.35f);
        EXPECT_EQ(c->getSelected(), k);
    }
    box->setText("");
    // The tap on the box gives it the keyboard input. Of the 25 characters typed the first 20 are
    // kept; setText would not test this limit.
    eng::headless::tap({440, 35});
    eng::IMEDispatcher::getInstance()->type(std::string(25, 'n'));
    EXPECT_EQ(c->getNikeName(), std::string(20, 'n'));
}
