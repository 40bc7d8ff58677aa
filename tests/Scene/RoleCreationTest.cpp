// Role creation: the suggested name, the choice of a figure with its slides and fades, and
// the creation request.
#include "RoleScreensFixture.h"

#include "Net/velmora_msgParse.h"
#include "Scene/RoleCreateLayer.h"
#include "gui/QNButton.h"
#include "eng/EditBox.h"
#include "eng/IMEDispatcher.h"
#include "eng/Sprite.h"
#include "support/ShownTexts.h"
#include "support/WireBytes.h"

namespace {
class RoleCreation : public RoleScreens {
protected:
    RoleCreateLayer* open() {
        RoleListSceneLayer* s = visit({});  // the first visit without roles opens creation
        EXPECT_NE(s, nullptr);
        return RoleCreateLayer::getInstance();
    }
    static void suggest(const std::string& name) {
        std::string body = support::WireBytes().str16(name).str();
        velmora_msgParse(0x1058, body.data(), static_cast<long>(body.size()));
    }
    std::string nameRequest() { return LoopbackPeer::frame(0x1057, support::WireBytes().u16(0).str16("acc-1").str()); }
};
} // namespace

TEST_F(RoleCreation, OpeningAndEachDiceTapAskForOneName) {
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sentCodes(), std::vector<uint16_t>{0x1057});
    EXPECT_EQ(peer.frames()[0], nameRequest());
    c->onClickNick(nullptr);
    c->onClickNick(nullptr);
    EXPECT_EQ(sentCodes(), (std::vector<uint16_t>{0x1057, 0x1057, 0x1057}));
}

TEST_F(RoleCreation, ASuggestedNameReplacesATypedOneAndAnEmptyOneChangesNothing) {
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    c->getNameBox()->setText("typed");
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
    c->selectRole(3);
    eng::headless::advance(0.3f);
    eng::headless::step();
    EXPECT_FLOAT_EQ(c->getMarker()->getPosition().x, 530);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c->getSchoolName(i)->getPosition().x, 520) << i;
    EXPECT_TRUE(c->getSchoolName(1)->isVisible());
    EXPECT_FALSE(c->getSchoolName(0)->isVisible());
    EXPECT_TRUE(c->getSchoolPicture(1)->isVisible());
    eng::Node* p200 = c->getChildByTag(200);
    eng::Node* p203 = c->getChildByTag(203);
    ASSERT_NE(p200, nullptr);
    ASSERT_NE(p203, nullptr);
    EXPECT_EQ(p200->getPosition(), eng::Vec2(960, cy));
    EXPECT_EQ(p200->getOpacity(), 0);
    EXPECT_EQ(p203->getPosition(), eng::Vec2(cx, cy));
    EXPECT_EQ(p203->getOpacity(), 255);
    EXPECT_TRUE(c->getHead(3)->getBottomImage()->isVisible());
    EXPECT_FALSE(c->getHead(0)->getBottomImage()->isVisible());

    // Back to a lower figure: the pictures travel the other way.
    c->selectRole(1);
    eng::Node* p201 = c->getChildByTag(201);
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
    setenv("VELMORA_IMEI", "imei-9", 1);
    RoleCreateLayer* c = open();
    ASSERT_NE(c, nullptr);
    c->getNameBox()->setText("");
    c->onClickCreate(nullptr);
    eng::headless::step();
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "用户名不能为空"));
    EXPECT_EQ(sentCodes(), std::vector<uint16_t>{0x1057});
    Tlv_msgbox::closeMsgBox();

    c->selectRole(5);
    c->getNameBox()->setText("abc");
    c->onClickCreate(nullptr);
    ASSERT_TRUE(peer.waitForFrames(2));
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
