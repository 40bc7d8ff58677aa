// The item popup's actions through the real script interpreter and a loopback server: the
// requests sent, the boxes and input windows asked first, and what stays open after.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "ItemPanelsFixture.h"
#include "Scene/GameScene.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_Node.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_sendData.h"
#include "Util/velmora_mem.h"
#include "Util/VisibleRect.h"
#include "support/ShownTexts.h"

using namespace itempanels;
using Type = PackageLayer::PackageType;

namespace {
// Adds a server connection to the item panel harness, so that each action can be judged by the
// exact frames it sends. Most tests note the number of frames, press a button by its caption, and
// compare either the next frame or the unchanged count.
class ItemActions : public ItemPanelHarness {
protected:
    void SetUp() override {
        ItemPanelHarness::SetUp();
        // A skip raised in the base SetUp returns from that function only, so this one has to look
        // for it before connecting.
        if (IsSkipped()) return;
        connect();
    }
    // Opens the inventory in the use with one bag item in cell 0, and its popup.
    PackageLayer* openOn(Type use, int flags, int usage, int count, int petA = 0, int petB = 0) {
        // The record is merged before the panel opens, so cell 0 already has an item to tap. Null
        // comes back if either the panel or the popup is missing, which lets callers cover both
        // with one assertion.
        merge({grid(100, flags, usage, 7, count)});
        PackageLayer* p = openUse(use, petA, petB);
        if (!p) return nullptr;
        tapCell(p, 0);
        return popup() ? p : nullptr;
    }
    // The role id followed by the grid id, each 32 bits wide. Use, unequip, drop and recycle send
    // exactly this body, and a deposit adds the quantity after it.
    static std::string ids(int gridId) { return WireBytes().i32(kRoleId).i32(gridId); }
    // A status tree whose node 2 (a button) carries a script sending 0x1C44 with the role id.
    static void installMallButton() {
        // The tree is built as bytes and decoded by the program's own reader: a root panel, id
        // 1091, with the button, id 2, as its one child. The script is packed first because the
        // button's bytes contain it.
        int len = 0;
        char* script =
            TlvPacker::pack({new Tlv_clearData, new Tlv_addData(kRoleId, 4), new Tlv_sendData(0x1C44)}, &len);
        WireBytes button;
        button.u16(TAG_ID).i32(2).u16(TAG_SIZE).i32(60).i32(40).u16(TAG_POSITION).i32(10).i32(10);
        // The packed script is binary and can hold zero bytes, so it is copied with its explicit
        // length. Once the copy is made the packed buffer can be freed.
        button.u16(TAG_TLV).str32(std::string(script, static_cast<size_t>(len)));
        VELMORA_FREE(script);
        WireBytes root;
        root.u16(TAG_ID).i32(1091).u16(TAG_CHILDREN).i32(1).raw(WireBytes::item(NODE_TYPE_BUTTON, button.str()));
        const std::string item = WireBytes::item(NODE_TYPE_PLAIN_PANEL, root.str());
        Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(item.data(), static_cast<long>(item.size()));
        // If the bytes cannot be decoded, the root is set to null, the same state as having no
        // status tree.
        velmora_setRootNode(info ? Tlv_Node::create(info) : nullptr);
    }
    // The status tree is global, so it is dropped here before the base tears down the rest.
    // Otherwise the next test would start with a mall button that works.
    void TearDown() override {
        velmora_setRootNode(nullptr);
        ItemPanelHarness::TearDown();
    }
    // Another window on the scene under id 1: answering a box or input window the popup
    // opened closes that box only (the top popup), never this one.
    eng::Node* otherWindow() {
        eng::Node* other = eng::Node::create();
        running()->addChild(other, 0, 1);
        return other;
    }
    static void expectShows(const std::string& shown, std::initializer_list<const char*> texts) {
        for (const char* t : texts) EXPECT_TRUE(testsupport::shows(shown, t)) << t << " in " << shown;
    }
    // The text, OK caption and Cancel caption of a box or input window.
    static void expectWindow(eng::Node* window, const char* text, const char* ok, const char* cancel) {
        ASSERT_NE(window, nullptr);
        expectShows(testsupport::labelTextUnder(window), {text});
        expectShows(testsupport::labelTextUnder(named(window, "ok")), {ok});
        expectShows(testsupport::labelTextUnder(named(window, "cancel")), {cancel});
    }
    // The expected frame for a sale from grid 100. Its body is seven 32-bit integers, 28 bytes,
    // with three zeros between the role id and the grid id.
    std::string listing(int price, int count) const {
        return sent(0x220D, WireBytes().i32(price).i32(count).i32(kRoleId).i32(0).i32(0).i32(0).i32(100));
    }
};
} // namespace

// Using a bag item and taking off a worn one send the same request and differ in the grid id, 100
// or 6. The panel stays open in every case; the popup closes only when something was sent.
TEST_F(ItemActions, UseSendsAndClosesAnUnusableItemStaysPut) {
    struct Case {
        const char* name;
        bool slot;
        int flags;
        const char* caption;
        bool sends;
    } cases[] = {
        {"use a usable bag item", false, 3, "使用", true},
        {"unequip a usable worn item", true, 3, "卸下", true},
        {"unequip an unusable worn item does nothing", true, 2, "卸下", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageLayer::freePackageGrids();
        // Both grids get the same flags, so the case's slot field alone decides which kind of item
        // is tapped.
        merge({grid(100, c.flags), grid(6, c.flags)});
        PackageLayer* p = openUse(Type::PACKAGE_BAG);
        ASSERT_NE(p, nullptr);
        if (c.slot) tapSlot(p, 6);
        else tapCell(p, 0);
        ASSERT_NE(popup(), nullptr);
        const size_t before = peer.frames().size();
        press(c.caption);
        if (c.sends) {
            auto f = framesAfter(before, 1);
            ASSERT_EQ(f.size(), 1u);
            EXPECT_EQ(f[0], sent(0x140B, ids(c.slot ? 6 : 100)));
            EXPECT_EQ(popup(), nullptr);
        } else {
            // Proving that nothing was sent means letting the connection settle and then comparing
            // the total with the count taken before the press.
            EXPECT_EQ(framesSettled(), before);
            EXPECT_NE(popup(), nullptr);
        }
        EXPECT_EQ(PackageLayer::getInstance(), p);
    }
}

// One popup is used for both answers: first Cancel, which must leave it usable, then OK. The
// second window on the scene shows that each answer closes what it should and nothing more.
TEST_F(ItemActions, DropAsksFirstOkSendsAndClosesCancelSendsNothing) {
    ASSERT_NE(openOn(Type::PACKAGE_BAG, 3, 0, 1), nullptr);
    eng::Node* other = otherWindow();
    size_t before = peer.frames().size();
    press("丢弃");
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    expectWindow(Tlv_msgbox::curMsgbox, "您确定要丢弃此物品么?", "确定", "取消");
    EXPECT_EQ(framesSettled(), before) << "nothing before the answer";
    confirm(false);
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(framesSettled(), before);
    ASSERT_NE(popup(), nullptr) << "cancel leaves the popup";
    ASSERT_NE(PackageLayer::getInstance(), nullptr) << "and the panel";
    EXPECT_EQ(running()->getChildByTag(1), other) << "and the other window";

    press("丢弃");
    confirm(true);
    // The count taken at the start still serves here because cancelling added no frame. The drop
    // request must therefore be the first one after it.
    auto f = framesAfter(before, 1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], sent(0x143F, ids(100)));
    EXPECT_EQ(popup(), nullptr) << "the box's script closed the popup";
    EXPECT_NE(PackageLayer::getInstance(), nullptr);
    EXPECT_EQ(running()->getChildByTag(1), other);
    other->removeFromParent();
}

// Follows the same path as a drop, with its own question and request code. The item carries usage
// 0x04, as the items in the shop listing tests do.
TEST_F(ItemActions, RecycleAsksFirstAndSendsOnOk) {
    ASSERT_NE(openOn(Type::PACKAGE_SELL_TO_SYSTEM, 3, 0x04, 1), nullptr);
    eng::Node* other = otherWindow();
    size_t before = peer.frames().size();
    press("回收");
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    expectWindow(Tlv_msgbox::curMsgbox, "您确定要回收此物品么?", "确定", "取消");
    confirm(false);
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(framesSettled(), before);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(running()->getChildByTag(1), other) << "cancel closes the box only";
    other->removeFromParent();
    press("回收");
    confirm(true);
    auto f = framesAfter(before, 1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], sent(0x1817, ids(100)));
    EXPECT_EQ(popup(), nullptr);
}

// A count below 2 leaves nothing to ask, so "1" goes out at once and the popup closes. From 2
// upwards an input window comes first, and the popup stays after the answer. In the last case the
// keys 1, 2, 3 leave "12" in the field.
TEST_F(ItemActions, DepositSendsOneAtOnceOrAsksForTheNumber) {
    struct Case {
        const char* name;
        int count;
        std::string typed;
        bool asks;
        std::string quantity;
        bool popupStays;
        bool keyByKey = false;
    } cases[] = {
        {"count 0 sends \"1\" at once", 0, "", false, "1", false},
        {"count 1 sends \"1\" at once", 1, "", false, "1", false},
        {"count 5 asks, \"3\" is sent", 5, "3", true, "3", true},
        {"count 2 asks; typing stops at 2 characters", 2, "123", true, "12", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageLayer::freePackageGrids();
        ASSERT_NE(openOn(Type::PACKAGE_DEPOSIT, 3, 0, c.count), nullptr);
        const size_t before = peer.frames().size();
        press("存入");
        if (c.asks) {
            ASSERT_NE(inputWindow(), nullptr);
            expectWindow(inputWindow(), "请输入要存入的数量!", "存入", "取消");
            EXPECT_EQ(framesSettled(), before);
            answer(c.typed, true, c.keyByKey);
        }
        auto f = framesAfter(before, 1);
        ASSERT_EQ(f.size(), 1u);
        // The quantity travels as text with a 16-bit length and not as an integer, so "3" and the
        // number 3 would give different frames.
        EXPECT_EQ(f[0], sent(0x1B1F, WireBytes().raw(ids(100)).str16(c.quantity)));
        EXPECT_EQ(popup() != nullptr, c.popupStays);
        EXPECT_EQ(inputWindow(), nullptr);
        // The cases that ask leave the popup open, so it is closed before the next one begins.
        PackageGridInfoLayer::close();
    }
    // Cancelling the number sends nothing and leaves the popup.
    PackageLayer::freePackageGrids();
    ASSERT_NE(openOn(Type::PACKAGE_DEPOSIT, 3, 0, 5), nullptr);
    const size_t before = peer.frames().size();
    press("存入");
    answer("4", false);
    EXPECT_EQ(framesSettled(), before);
    EXPECT_NE(popup(), nullptr);
}

// The two pet values, 77 and -5, differ from each other and from the grid id, so a wrong order of
// the four integers shows up. The negative one also checks that the sign survives. Feeding asks no
// question and closes the popup.
TEST_F(ItemActions, FeedSendsRolePetValueAGridPetValueB) {
    ASSERT_NE(openOn(Type::PACKAGE_FEED_PET, 3, 0x10, 1, 77, -5), nullptr);
    const size_t before = peer.frames().size();
    press("喂养");
    auto f = framesAfter(before, 1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], sent(0x143B, WireBytes().i32(kRoleId).i32(77).i32(100).i32(-5)));
    EXPECT_EQ(popup(), nullptr);
}

// A single piece needs no count, so the price window is the only one and 1 is sent. With more
// pieces a count window follows, and the request waits for its answer. The price 2147483647 is the
// largest that a signed 32-bit field holds.
TEST_F(ItemActions, ListingSendsSevenIntegersAfterThePriceAndCountWindows) {
    struct Case {
        const char* name;
        int count;
        std::vector<std::string> typed;  // price, then count
        int sentCount;
        bool popupStays;
        bool keyByKey = false;
    } cases[] = {
        {"count 1: the price only, the popup stays", 1, {"350"}, 1, true},
        {"count 3: price then count, the popup closes", 3, {"350", "2"}, 2, false},
        {"count 3: all of it", 3, {"2147483647", "3"}, 3, false},
        {"typed key by key: ten price digits go in, the count stops at 2", 150, {"2147483647", "123"}, 12, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageLayer::freePackageGrids();
        ASSERT_NE(openOn(Type::PACKAGE_ADD_TO_MY_SHOP, 3, 0x04, c.count), nullptr);
        const size_t before = peer.frames().size();
        press("上架");
        const char* prompts[] = {"请输入出售的价格!", "请输入要出售的数量!"};
        for (size_t i = 0; i < c.typed.size(); ++i) {
            ASSERT_NE(inputWindow(), nullptr);
            expectWindow(inputWindow(), prompts[i], "确定", "取消");
            // This runs before each answer, so it also covers the moment when the price is known
            // and the count is still open.
            EXPECT_EQ(framesSettled(), before) << "nothing is sent between the windows";
            answer(c.typed[i], true, c.keyByKey);
        }
        auto f = framesAfter(before, 1);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], listing(std::stoi(c.typed[0]), c.sentCount));
        EXPECT_EQ(inputWindow(), nullptr);
        EXPECT_EQ(popup() != nullptr, c.popupStays);
        // Some cases leave the popup and some close it, so both it and the panel are cleared away
        // to give the next case the same start.
        PackageGridInfoLayer::close();
        if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
    }
    // Count 0 only closes the popup.
    PackageLayer::freePackageGrids();
    // With a count of 0 there is nothing to sell: no price is asked and no request goes out.
    ASSERT_NE(openOn(Type::PACKAGE_ADD_TO_MY_SHOP, 3, 0x04, 0), nullptr);
    const size_t before = peer.frames().size();
    press("上架");
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(inputWindow(), nullptr);
    EXPECT_EQ(framesSettled(), before);
}

// A refused price must stop before the count window, although the grid holds 3 pieces. The
// 20-digit price is 2^64 + 350 and would turn into a valid 350 if it wrapped around in 64 bits;
// 2147483648 is one more than a signed 32-bit field can hold.
TEST_F(ItemActions, ListingRefusesWhatIsNotAPriceOrACountItHolds) {
    struct Case {
        const char* name;
        std::vector<std::string> typed;
        bool countWindowLeft;  // refused at the count: the popup stays
        int held = 3;
    } cases[] = {
        {"empty price", {""}, false},
        {"price 0", {"0"}, false},
        {"price with a letter", {"12a"}, false},
        {"price past 32 bits", {"2147483648"}, false},
        {"price with a sign", {"-5"}, false},
        {"price of 20 digits, 350 past 2^64", {"18446744073709551966"}, false},
        {"count 0", {"10", "0"}, true},
        {"count above what the grid holds", {"10", "4"}, true},
        {"count not a number", {"10", "x"}, true},
        {"count above 99 of a grid holding more", {"10", "100"}, true, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageLayer::freePackageGrids();
        ASSERT_NE(openOn(Type::PACKAGE_ADD_TO_MY_SHOP, 3, 0x04, c.held), nullptr);
        const size_t before = peer.frames().size();
        press("上架");
        // The "100" has to reach the check whole. If it were cut to the two characters that typing
        // allows, it would become 10, which a grid of 150 accepts.
        for (const std::string& t : c.typed) answer(t);
        EXPECT_EQ(framesSettled(), before);
        EXPECT_EQ(inputWindow(), nullptr) << "a refused answer opens no further window";
        EXPECT_NE(popup(), nullptr);
        PackageGridInfoLayer::close();
        if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
    }
}

// The popup closes as soon as its grid is emptied, but the input window stays and can still be
// answered. The answer must then find that the item is gone and neither send nor ask for more.
TEST_F(ItemActions, AListingWhoseGridIsEmptiedBetweenTheWindowsSendsNothing) {
    struct Case {
        const char* name;
        int count;
        std::vector<std::string> beforeEmptying;  // answered while the grid still holds the item
        std::string afterEmptying;
    } cases[] = {
        {"one piece, emptied under the price window", 1, {}, "350"},
        {"three pieces, emptied under the price window", 3, {}, "350"},
        {"three pieces, emptied under the count window", 3, {"350"}, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Merging over grid 100 also refills the record that the previous case left empty.
        merge({grid(100, 3, 0x04, 7, c.count)});
        PackageLayer* p = openUse(Type::PACKAGE_ADD_TO_MY_SHOP);
        ASSERT_NE(p, nullptr);
        tapCell(p, 0);
        const size_t before = peer.frames().size();
        press("上架");
        for (const std::string& t : c.beforeEmptying) answer(t);
        ASSERT_NE(inputWindow(), nullptr);
        // Flags 1 clear the item bit while the record itself stays in the list, which is how a
        // grid is emptied.
        merge({grid(100, 1)});
        EXPECT_EQ(popup(), nullptr) << "the emptied grid's popup closed";
        answer(c.afterEmptying);
        EXPECT_EQ(inputWindow(), nullptr) << "no further window";
        EXPECT_EQ(framesSettled(), before);
        p->removeFromParent();
    }
}

// The role is taken away after the panel has opened, so each button has to check for it at the
// moment it is pressed.
TEST_F(ItemActions, WithoutAMainRoleNoActionSends) {
    merge({grid(100, 3, 0x1C, 7, 3), grid(6, 3)});
    PackageLayer* p = openUse(Type::PACKAGE_BAG);
    ASSERT_NE(p, nullptr);
    VelmoraRole* me = GlobalData::getMainRole();
    // Holds the role while the global is null, so that the same object can be put back further
    // down.
    me->retain();
    GlobalData::setMainRole(nullptr);
    // With the tree in place the mall click has a script that could send, so its silence must come
    // from the missing role and not from a missing button.
    installMallButton();
    const size_t before = peer.frames().size();
    p->onClickSort(nullptr);
    p->onClickOpenShop(nullptr);
    tapCell(p, 0);
    ASSERT_NE(popup(), nullptr);
    press("使用");
    press("丢弃");
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr) << "no box that would send";
    EXPECT_EQ(framesSettled(), before);
    EXPECT_NE(popup(), nullptr);
    GlobalData::setMainRole(me);
    me->release();
    // With the role back the same popup acts.
    press("使用");
    auto f = framesAfter(before, 1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], sent(0x140B, ids(100)));
}

TEST_F(ItemActions, InventorySortAndOpenMallButtonsSendTheirRequests) {
    PackageLayer* p = openUse(Type::PACKAGE_BAG);
    ASSERT_NE(p, nullptr);
    // The menu's buttons are found by their place, 180 below the centre and dx to the side. The
    // result is null if none stands exactly there.
    auto buttonAt = [&](float dx) -> eng::Node* {
        const eng::Vec2 at(VisibleRect::center().x + dx, VisibleRect::center().y - 180);
        for (eng::Node* b : p->getChildByTag(PackageLayer::kMenuTag)->getChildren())
            if (b->getPosition() == at) return b;
        return nullptr;
    };
    struct Case {
        const char* name;
        float dx;
        bool tree;
        std::string expected;  // empty: nothing is sent
    } cases[] = {
        {"sort: the bag range", 248, false, sent(0x1443, WireBytes().i32(kRoleId).i32(100).i32(159))},
        {"mall without a status tree: nothing", 98, false, ""},
        {"mall: node 2's click script runs", 98, true, sent(0x1C44, WireBytes().i32(kRoleId))},
    };
    // The order of the cases matters. A status tree stays installed until TearDown, so the mall
    // case without one has to run before the case that installs it. The sort request names the
    // bag's first and last grid ids, 100 and 159, which span its 60 cells.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tree) installMallButton();
        eng::Node* b = buttonAt(c.dx);
        ASSERT_NE(b, nullptr);
        const size_t before = peer.frames().size();
        eng::headless::tap(middleOf(b));
        if (c.expected.empty()) {
            EXPECT_EQ(framesSettled(), before);
            continue;
        }
        auto f = framesAfter(before, 1);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], c.expected);
        if (c.tree) {
            EXPECT_NE(g_rootnode, nullptr) << "the tree is left as it was";
        }
    }
}

// Outside a battle the press has nobody to hand the grid to, so the popup closes and the inventory
// stays. In a battle the battle layer takes the grid id and closes the inventory as well.
TEST_F(ItemActions, UseInBattleClosesOutsideABattleAndHandsTheGridToTheBattle) {
    merge({grid(100, 3, 0x08)});
    {
        // Outside a battle (no opener reaches this use there; the panel is made directly).
        auto* p = PackageLayer::create(Type::PACKAGE_USE_IN_PK);
        running()->addChild(p);
        eng::headless::step();
        struct Case {
            const char* name;
            bool scene;
        } cases[] = {{"no game scene", false}, {"no battle", true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            tapCell(p, 0);
            ASSERT_NE(popup(), nullptr);
            // The global scene pointer is cleared just for the press and restored before the
            // checks, so a failing check cannot leave it null for other tests.
            GameScene* saved = GameScene::curGameScene;
            if (!c.scene) GameScene::curGameScene = nullptr;
            press("使用");
            GameScene::curGameScene = saved;
            EXPECT_EQ(popup(), nullptr);
            EXPECT_EQ(PackageLayer::getInstance(), p);
        }
        p->removeFromParent();
    }
    {
        SCOPED_TRACE("a battle");
        PackageLayer* p = openUse(Type::PACKAGE_USE_IN_PK);
        ASSERT_NE(p, nullptr);
        BattleLayer* b = battle();
        ASSERT_NE(b, nullptr);
        // In this use the panel hangs under the battle layer and not directly under the scene.
        ASSERT_EQ(p->getParent(), b);
        tapCell(p, 0);
        ASSERT_NE(popup(), nullptr);
        press("使用");
        eng::headless::step();
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(PackageLayer::getInstance(), nullptr) << "the battle closed the inventory";
        EXPECT_EQ(b->curActionParam, 100) << "the battle took the grid id";
    }
}

// The popup acts on the record as it stands when a button is pressed, not as it was on opening. A
// change of flags from 3 to 2 and back leaves it open, unlike an emptied grid, which closes it.
TEST_F(ItemActions, AGridUpdateBetweenOpeningAndPressingActsOnTheNewRecord) {
    ASSERT_NE(openOn(Type::PACKAGE_BAG, 3, 0, 1), nullptr);
    // The item turns unusable while the popup is open: use does nothing.
    merge({grid(100, 2, 0, 9, 1, "changed")});
    ASSERT_NE(popup(), nullptr);
    // One count serves the whole test: the two presses on the unusable item must add nothing, so
    // the later use request is the first frame after it.
    size_t before = peer.frames().size();
    press("使用");
    EXPECT_EQ(framesSettled(), before);
    EXPECT_NE(popup(), nullptr);
    press("丢弃");
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr) << "an unusable item is not dropped";
    EXPECT_NE(popup(), nullptr);
    // And usable again: it sends.
    merge({grid(100, 3, 0, 9, 1, "again")});
    press("使用");
    auto f = framesAfter(before, 1);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0], sent(0x140B, ids(100)));
}

// The item is usable, has the usage bits 0x1C and a count of 2, so the lack of any effect cannot
// be put down to a restricted item. The press must send nothing, open no box or input window, and
// leave the popup.
TEST_F(ItemActions, ShowInChatDoesNothing) {
    ASSERT_NE(openOn(Type::PACKAGE_SHOW_IN_CHAT, 3, 0x1C, 2), nullptr);
    const size_t before = peer.frames().size();
    press("展示");
    EXPECT_EQ(framesSettled(), before);
    EXPECT_NE(popup(), nullptr);
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(inputWindow(), nullptr);
}
