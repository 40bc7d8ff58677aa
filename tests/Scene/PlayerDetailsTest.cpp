// The player-details panel, opened as the product opens it: the friends menu's "查看详情"
// asks the server (0x1501), whose 0x151A answer builds the panel. Its labels, a second
// answer while it is open, the slot buttons and the script they run, and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/velmora_friend.h"
#include "Scene/FriendInfoLayer.h"
#include "Scene/FriendLayer.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Tlv/Tlv_sendData.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/QNLableTTF.h"
#include "gui/QNMenu.h"

#include "SocialFixture.h"

namespace {
using namespace social;

// A script: an empty buffer, one int, sent as the code.
std::string sendScript(int code, int value) {
    // The commands run in the order they are added: clear the buffer, append the value as four
    // bytes, send it under the code. The packed data belongs to the caller, so it is copied and
    // then freed. The copy uses the explicit length because binary data may contain zero bytes
    // that would cut a C string short.
    TlvPacker p;
    p.addTlv(new Tlv_clearData);
    p.addTlv(new Tlv_addData(value, 4));
    p.addTlv(new Tlv_sendData(static_cast<uint16_t>(code)));
    char* data = p.getTlvData();
    std::string s(data, static_cast<size_t>(p.getTlvDatalen()));
    VELMORA_FREE(data);
    return s;
}
// One call command with its other five arguments zero. It has no clear or send of its own, so it
// can be joined in front of another script.
std::string localFunctionScript(int code) {
    Tlv_callFunCode call(code, 0, 0, 0, 0, 0);
    char* data = call.getTlvData();
    std::string s(data, static_cast<size_t>(call.getTlvDatalen()));
    VELMORA_FREE(data);
    return s;
}
// The frame a sendScript with the same arguments should produce: a 16-bit zero, then the value.
// The slot tests compare it with what the peer received.
std::string scriptFrame(int code, int value) { return plain(code, WireBytes().u16(0).i32(value).str()); }

// Has the plain signature a local action needs, so it finds the panel through getInstance() and
// does nothing when none is open.
void closeDetails() {
    if (FriendInfoLayer* p = FriendInfoLayer::getInstance()) p->onClickClose();
}

class PlayerDetailsFixture : public ChatFixture {
protected:
    // Friend data is dropped before the test as well as after it, so rows left by another test
    // cannot shift the row this one taps.
    void SetUp() override {
        ChatFixture::SetUp();
        velmora_friend_deinit();
    }
    // The order matters: the panels leave first and a frame is stepped, and only then is the
    // friend data dropped and the base fixture taken down. Resetting the local actions keeps
    // closeDetails from staying installed for later tests.
    void TearDown() override {
        if (FriendInfoLayer* p = FriendInfoLayer::getInstance()) p->removeFromParent();
        if (FriendLayer* p = FriendLayer::getInstance()) p->removeFromParent();
        Tlv_resetLocalActions();
        eng::headless::step();
        velmora_friend_deinit();
        ChatFixture::TearDown();
    }
    // Hands the answer straight to the parser, with no request or peer involved, so the result is
    // ready after one step. Returns null if no panel is open.
    FriendInfoLayer* answer(const Details& d) {
        mapfixture::parse(0x151A, detailsBody(d));
        eng::headless::step();
        return FriendInfoLayer::getInstance();
    }
    // Taps the middle of the node's own box: a 40 by 40 node is touched at its local (20, 20),
    // converted to world space. The node is not used after the tap, since the tap may have closed
    // the panel that owns it.
    static void tapCentre(eng::Node* n) {
        eng::headless::tap(n->convertToWorldSpace(Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2)));
        eng::headless::stepFrames(2);
    }
    // The order is that of getValueLabel, so index 0 is the ID and index 7 the mood.
    std::vector<std::string> valuesShown(FriendInfoLayer* p) {
        std::vector<std::string> out;
        for (int k = 0; k < FriendInfoLayer::kValues; ++k) out.push_back(p->getValueLabel(k)->getString());
        return out;
    }
};
using PlayerDetails = PlayerDetailsFixture;
} // namespace

TEST_F(PlayerDetails, TheFriendsMenuAsksTheServerWhoseAnswerOpensThePanel) {
    // The reply must be registered before the menu is tapped, because the tap is what sends the
    // request.
    peer.onFrame(0x1501, [](const std::string&) { return LoopbackPeer::frame(0x151A, detailsBody(player("甲"))); });
    std::string b = WireBytes().u16(1).i32(5).i32(10).u16(0).u8(0).u8(kFriendOnline).str8("甲").str8("").u16(0).str();
    mapfixture::parse(0x1902, b);
    // This opens the friends panel, which is why getInstance() is expected to return one right
    // after it.
    serverRunsLocalFunction(0x10001);
    FriendLayer* friends = FriendLayer::getInstance();
    ASSERT_NE(friends, nullptr);
    eng::headless::step();
    eng::TableViewCell* row = friends->getTable()->cellAtIndex(0);
    eng::headless::tap(row->convertToWorldSpace(Vec2(140, 32)));
    eng::headless::step();
    auto* menu = dynamic_cast<QNMenu*>(friends->getChildByTag(FriendLayer::kMenuTag));
    ASSERT_NE(menu, nullptr);
    // Cell 1 is the menu's details entry. Tapping it sends 0x1501.
    eng::headless::tap(menu->getTable()->cellAtIndex(1)->convertToWorldSpace(Vec2(50, 20)));
    // The answer travels through the peer, so the number of frames until it arrives is not fixed
    // and the test pumps until the panel exists.
    ASSERT_TRUE(support::pumpUntil([] { return FriendInfoLayer::getInstance() != nullptr; }));
    FriendInfoLayer* p = FriendInfoLayer::getInstance();
    EXPECT_EQ(p->getParent(), static_cast<eng::Node*>(scene->getScene()));
    EXPECT_EQ(FriendLayer::getInstance(), nullptr) << "the friends panel closed";
    EXPECT_EQ(p->getValueLabel(0)->getString(), "甲编号");
}

TEST_F(PlayerDetails, EachValueStandsBesideItsCaption) {
    Details d = player("乙");
    // The one value here that is a number rather than text. A negative count must be shown with
    // its sign, as "-7".
    d.friends = -7;
    FriendInfoLayer* p = answer(d);
    ASSERT_NE(p, nullptr);
    const Vec2 m = VisibleRect::center();
    struct Case {
        const char* caption;
        Vec2 captionAt, valueAt;
        std::string value;
    } cases[] = {
        {"ID：", {-30, -30}, {30, -30}, "乙编号"},          {"等级：", {-30, -60}, {30, -60}, "乙等级"},
        {"门派：", {-30, -90}, {30, -90}, "乙门派"},        {"帮派：", {-120, -120}, {-50, -120}, "乙帮派"},
        {"师父：", {50, -120}, {120, -120}, "乙师父"},      {"配偶：", {-120, -150}, {-50, -150}, "乙配偶"},
        {"称号：", {50, -150}, {120, -150}, "乙称号"},      {"心情：", {-120, -180}, {-50, -180}, "乙心情"},
        {"好友：", {50, -180}, {120, -180}, "-7"},
    };
    // The rows are matched to labels by index, so their order must follow getValueLabel and there
    // must be a row for every value.
    for (int k = 0; k < FriendInfoLayer::kValues; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.caption);
        QNLableTTF* value = p->getValueLabel(k);
        EXPECT_EQ(value->getString(), c.value);
        EXPECT_EQ(value->getPosition(), m + c.valueAt);
        // Captions are searched for among the children. Text and position must match on the same
        // label: "等级：" counts only at the centre plus (-30, -60), with its value at (30, -60).
        bool captionFound = false;
        for (eng::Node* child : p->getChildren())
            if (auto* l = dynamic_cast<QNLableTTF*>(child))
                captionFound |= l->getString() == c.caption && l->getPosition() == m + c.captionAt;
        EXPECT_TRUE(captionFound);
    }
    EXPECT_EQ(p->getFrame()->getContentSize(), eng::Size(400, 450));
    EXPECT_EQ(p->getFrame()->getPosition(), m);
    EXPECT_EQ(p->getCloseButton()->getPosition(), m + Vec2(180, 205));
    // Slots 0 to 4 climb the left side in steps of 50, from -20 to 180, and slots 5 to 9 do the
    // same on the right. Slot 10 stands alone at the top centre.
    const Vec2 slots[FriendInfoLayer::kSlots] = {{-130, -20}, {-130, 30}, {-130, 80}, {-130, 130}, {-130, 180}, {130, -20},
                                                 {130, 30},   {130, 80},  {130, 130}, {130, 180},  {0, 180}};
    for (int k = 0; k < FriendInfoLayer::kSlots; ++k) EXPECT_EQ(p->getSlot(k)->getPosition(), m + slots[k]) << k;
}

TEST_F(PlayerDetails, EverySlotRunsTheFirstEntrysScriptAndASecondAnswerTakesOverLabelsAndScript) {
    // Two entries with different codes, so a slot that ran the second would show up as a 0x1888
    // frame.
    FriendInfoLayer* p = answer(player("甲", {sendScript(0x1777, 1), sendScript(0x1888, 2)}));
    ASSERT_NE(p, nullptr);
    // Marks the frames already received, so that only those caused by the taps are compared.
    size_t before = framesSettled();
    for (int k = 0; k < FriendInfoLayer::kSlots; ++k) tapCentre(p->getSlot(k));
    EXPECT_EQ(framesAfter(before, FriendInfoLayer::kSlots),
              std::vector<std::string>(FriendInfoLayer::kSlots, scriptFrame(0x1777, 1)));

    // The same pointer must come back: an open panel is updated in place and no second one is
    // built.
    EXPECT_EQ(answer(player("乙", {sendScript(0x1777, 9)})), p) << "the open panel takes the answer";
    EXPECT_EQ(valuesShown(p)[0], "乙编号") << "the labels name the player whose script the slots run";
    EXPECT_EQ(valuesShown(p)[7], "乙心情");
    before = framesSettled();
    tapCentre(p->getSlot(10));
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{scriptFrame(0x1777, 9)});

    // An answer without entries must also drop the previous script, or slot 0 would send the value
    // 9 again.
    answer(player("丙"));
    before = framesSettled();
    tapCentre(p->getSlot(0));
    EXPECT_EQ(framesSettled(), before) << "no entries: the slots are inert";
    EXPECT_EQ(valuesShown(p)[0], "丙编号");
}

TEST_F(PlayerDetails, AScriptThatClosesThePanelRunsToItsEnd) {
    // Installed before the tap, because the script's first command calls it while the script is
    // still running.
    Tlv_localActions().friendDeleted = &closeDetails;
    // Two scripts joined into one: the first part closes the panel, the second sends 3. The send
    // arrives only if the runner does not depend on the panel or its record once the panel has
    // closed.
    FriendInfoLayer* p = answer(player("甲", {localFunctionScript(0x20001) + sendScript(0x1777, 3)}));
    ASSERT_NE(p, nullptr);
    size_t before = framesSettled();
    tapCentre(p->getSlot(0));
    EXPECT_EQ(FriendInfoLayer::getInstance(), nullptr);
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{scriptFrame(0x1777, 3)});
}

TEST_F(PlayerDetails, ClosingReleasesTheRecordAndTheNextAnswerBuildsANewPanel) {
    FriendInfoLayer* p = answer(player("甲"));
    ASSERT_NE(p, nullptr);
    // A point 5 units in from the bottom left corner of the visible area, away from the centred
    // frame.
    eng::headless::tap(VisibleRect::leftBottom() + Vec2(5, 5));
    eng::headless::step();
    EXPECT_EQ(FriendInfoLayer::getInstance(), p) << "a touch outside does not close it";
    tapCentre(p->getCloseButton());
    EXPECT_EQ(FriendInfoLayer::getInstance(), nullptr);
    // With no panel open, the same kind of answer has to build one, and its labels must show the
    // new player and nothing of the first.
    FriendInfoLayer* next = answer(player("乙"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(valuesShown(next)[0], "乙编号");
}
