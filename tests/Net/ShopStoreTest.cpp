// The shop store: the tab list and the page that the shop panel reads, the messages that
// fill them, the purchase result, and the player-run shop lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/NetManager.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_protocal.h"
#include "Net/velmora_shop.h"
#include "Scene/StoreLayer.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/ShownTexts.h"
#include "support/WireBytes.h"

namespace {
using support::WireBytes;

// Feeds a body through the message dispatcher as if it had arrived under this code. The size is
// passed along because bodies contain zero bytes.
int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}

// Builds a tab list: hall word, version, a count byte, then an id and a name per tab. A countByte
// of 0 or more replaces the real count, which lets a case announce 3 tabs and carry 2; -1 keeps
// the two in step.
std::string tabs(int32_t version, const std::vector<int>& ids, int countByte = -1) {
    WireBytes w;
    w.u16(0).i32(version).u8(countByte >= 0 ? countByte : static_cast<int>(ids.size()));
    for (int id : ids) w.i32(id).str16("tab" + std::to_string(id));
    return w.str();
}

// One shop item in wire order: id, equip level 3, picture 17, price 250, name, info text. The page
// test reads the same numbers back from the store.
std::string item(int id, const std::string& name) {
    return WireBytes().i32(id).i32(3).u16(17).i32(250).str16(name).str16("info of " + name).str();
}

// Builds a shop page: a 22-byte head that ends in the item count, then the items. As in tabs(),
// propNum can announce a count that differs from the items carried.
std::string page(int shopType, const std::vector<std::string>& items, int propNum = -1) {
    WireBytes w;
    w.u16(0).u8(shopType).i32(8).u8(1).str8("Shop").i32(900).i32(6).u8(propNum >= 0 ? propNum : static_cast<int>(items.size()));
    for (const std::string& i : items) w.raw(i);
    return w.str();
}

// Finds the panel among the direct children of the running scene, or returns null. It needs a
// running scene, because it walks the children without a check, so it can't be used after the
// director has been reset.
StoreLayer* shopPanelOnStage() {
    eng::Scene* s = eng::Director::getInstance()->getRunningScene();
    int found = 0;
    StoreLayer* panel = nullptr;
    for (eng::Node* child : s->getChildren()) {
        if (auto* p = dynamic_cast<StoreLayer*>(child)) {
            panel = p;
            ++found;
        }
    }
    EXPECT_LE(found, 1) << "one shop panel at most";
    return panel;
}

// Gives each test a fresh scene, a main role with id 77 and a live connection. The id matters
// because the tab request carries it.
class ShopStore : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::getInstance()->runWithScene(eng::Scene::create());
        eng::headless::step();
        auto* me = new VelmoraRole();
        me->roleId = 77;
        GlobalData::setMainRole(me);
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        NetManager::g_close();
        GlobalData::freeMainRole();
    }
    LoopbackPeer peer;
};
} // namespace

TEST_F(ShopStore, TheTabListIsStoredAndAsksForTabTwo) {
    struct Case {
        const char* name;
        std::string body;
        int result;
        int count;
        bool asks;
    } cases[] = {
        {"no tabs", tabs(3, {}), 0, 0, false},
        {"tabs 5 and 7 still ask for tab 2", tabs(31, {5, 7}), 0, 2, true},
        {"a count byte of 0xC8 is 200 tabs", tabs(31, std::vector<int>(200, 4)), 0, 200, true},
        {"fewer tabs than the count", tabs(31, {5, 7}, 3), -1, 0, false},
        {"cut in the header", tabs(31, {}).substr(0, 5), -1, 0, false},
    };
    // The peer keeps the frames of all cases, so the expected total grows by one with each case
    // that asks.
    size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velmora_receive_13_35(c.body.data(), static_cast<long>(c.body.size())), c.result);
        EXPECT_EQ(velmora_shopList.count, c.count);
        // Also covers the failed cases: a list that breaks off must leave neither a count nor
        // entries from the case before it.
        EXPECT_EQ(velmora_shopList.tabs == nullptr, c.count == 0) << "the count matches the entries";
        if (c.asks) {
            ASSERT_TRUE(peer.waitForFrames(++asked));
            // Length 16 is code, hall word and three ints: tab 2, the version just received and
            // the role id. The tab is 2 although the list only holds 5 and 7.
            EXPECT_TRUE(peer.frames().back() == WireBytes().i32(16).u16(0x1C07).u16(0).i32(2).i32(31).i32(77).str());
        }
    }
    // Gives a late request from one of the cases that must not ask time to show up before the
    // total is checked.
    support::pumpFor(120);
    EXPECT_EQ(peer.frames().size(), asked);
    // The same message through the dispatcher. It comes after the frame count because this list
    // sends a request of its own.
    parse(0x1C45, tabs(9, {5, 7}));
    ASSERT_EQ(velmora_shopList.count, 2);
    EXPECT_EQ(velmora_shopList.version, 9);
    EXPECT_EQ(velmora_shopList.tabs[1].id, 7);
    EXPECT_EQ(velmora_shopList.tabs[1].nameLen, 4);
    EXPECT_STREQ(velmora_shopList.tabs[1].name, "tab7");
}

// The first page creates the panel. Each later page, broken or not, has to reuse that same object
// and show what the store then holds.
TEST_F(ShopStore, APageOpensThePanelOrReloadsTheOpenOne) {
    parse(0x1C08, page(2, {item(11, "Sword"), item(12, "Shield")}));
    StoreLayer* panel = shopPanelOnStage();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getShownItemCount(), 2);
    EXPECT_EQ(velmora_shopData.shopType, 2);
    EXPECT_EQ(velmora_shopData.version, 8);
    EXPECT_EQ(velmora_shopData.useInputBox, 1);
    EXPECT_STREQ(velmora_shopData.title, "Shop");
    EXPECT_EQ(velmora_shopData.money, 900);
    EXPECT_EQ(velmora_shopData.objType, 6);
    const VelmoraShopItemSt& it = velmora_shopData.items[1];
    EXPECT_EQ(it.id, 12);
    EXPECT_EQ(it.equipLevel, 3);
    EXPECT_EQ(it.bmpId, 17);
    EXPECT_EQ(it.price, 250);
    EXPECT_EQ(it.namelen, 6);
    EXPECT_STREQ(it.name, "Shield");
    EXPECT_EQ(it.infoLen, 14);
    EXPECT_STREQ(it.info, "info of Shield");

    // The cut case keeps 30 bytes: the 22-byte head and the first 8 of a 28-byte item, so its id
    // and level arrive but the price does not. The count 0x80 is -128 as a signed byte, unlike the
    // tab count, where 0xC8 means 200.
    struct Case {
        const char* name;
        std::string body;
        int shown;
    } cases[] = {
        {"propNum 0: an empty grid", page(1, {}), 0},
        {"a page again", page(1, {item(1, "a")}), 1},
        {"cut in an item: the store is emptied, the panel reloads", page(1, {item(1, "a")}).substr(0, 30), 0},
        {"more items than the body holds", page(1, {item(1, "a")}, 5), 0},
        {"a negative count is no items", page(1, {}, 0x80), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parse(0x1C08, c.body);
        EXPECT_EQ(shopPanelOnStage(), panel) << "no second panel";
        EXPECT_EQ(panel->getShownItemCount(), c.shown);
        EXPECT_EQ(velmora_shopData.items == nullptr, c.shown == 0);
    }
    // After the count 0x80 the store holds 0, not -128, so code that loops over propNum sees an
    // empty page.
    EXPECT_EQ(velmora_shopData.propNum, 0);
}

// Both stores are filled first, so the empty fields checked below show that a refusal clears old
// data and doesn't merely skip the new.
TEST_F(ShopStore, ARefusedHallWordLeavesTheStoreEmptyAndSendsNothing) {
    parse(0x1C45, tabs(31, {5}));
    ASSERT_TRUE(peer.waitForFrames(1));
    parse(0x1C08, page(1, {item(1, "a")}));
    zqSetHallStatRefused(true);
    EXPECT_EQ(velmora_receive_13_35(tabs(31, {5}).data(), 13), -1);
    std::string p = page(1, {item(1, "a")});
    EXPECT_EQ(velmora_receive_13_4(p.data(), static_cast<long>(p.size())), -1);
    EXPECT_EQ(velmora_receive_13_3("\0\0", 2), -1);
    // The switch is global, so it is turned off before the remaining checks and can't affect later
    // tests.
    zqSetHallStatRefused(false);
    EXPECT_EQ(velmora_shopList.count, 0);
    EXPECT_EQ(velmora_shopList.tabs, nullptr);
    EXPECT_EQ(velmora_shopData.items, nullptr);
    EXPECT_EQ(velmora_shopData.title, nullptr);
    EXPECT_EQ(shopPanelOnStage()->getShownItemCount(), 0);
    support::pumpFor(120);
    // The one frame is the request caused by the accepted tab list at the start.
    EXPECT_EQ(peer.frames().size(), 1u);
    // The same two bytes that were refused above now pass, while a single byte is too short for
    // the hall word.
    EXPECT_EQ(velmora_receive_13_3("\0\0", 2), 0);
    EXPECT_EQ(velmora_receive_13_3("\0", 1), -1);
}

TEST_F(ShopStore, WithoutAMainRoleTheTabListAsksForNothing) {
    // The list itself is still stored; only the request is dropped, as it needs the role's id.
    GlobalData::freeMainRole();
    parse(0x1C45, tabs(31, {5}));
    EXPECT_EQ(velmora_shopList.count, 1);
    support::pumpFor(120);
    EXPECT_TRUE(peer.frames().empty());
}

TEST_F(ShopStore, APurchaseResultSetsTheMoneyAndShowsItsText) {
    // Starts from a value other than 480, so the check below can only pass if the message set it.
    velmora_shopData.money = 1;
    Tlv_waitMsgbox::show("买", 20);
    ASSERT_TRUE(testsupport::shows(testsupport::waitBoxText(), "买"));
    parse(0x1C0A, WireBytes().str16("购买成功").i32(480).str());
    EXPECT_EQ(velmora_shopData.money, 480);
    EXPECT_EQ(testsupport::waitBoxText(), "");
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "购买成功"));
    // The text "x" takes 3 bytes with its length, so 4 bytes leave just one byte of the money.
    parse(0x1C0A, WireBytes().str16("x").i32(5).str().substr(0, 4));
    EXPECT_EQ(velmora_shopData.money, 480) << "cut short: nothing changes";
}

TEST_F(ShopStore, WithoutARunningSceneThePageIsStoredAndNoPanelIsMade) {
    parse(0x1C45, tabs(31, {5, 7}));
    // Leaves no running scene, so the page handler has to store its data without attaching a
    // panel.
    eng::Director::getInstance()->reset();
    parse(0x1C08, page(1, {item(1, "a")}));
    EXPECT_EQ(velmora_shopData.propNum, 1) << "the page is stored";
    EXPECT_EQ(StoreLayer::getInstance(), nullptr) << "no scene to show it in";
}

// These receivers fill a record owned by the caller, who releases it with the matching clear call.
// No connection or main role is set up for them.
TEST(ShopStoreLists, PagesOfShopsAndTheirGoods) {
    std::string shops = WireBytes()
                            .u16(0)
                            .str8("type")
                            .i32(1)
                            .i32(4)
                            .i32(2)
                            .u8(2)
                            .i32(10).str8("Ann's").str8("***").u8(3).str16("intro")
                            .i32(11).str8("Bo").str8("").u8(1).str16("")
                            .str();
    Velmora_Protocal_19_1 r1{};
    ASSERT_EQ(velmora_receive_19_1(shops.data(), static_cast<long>(shops.size()), &r1), 0);
    EXPECT_STREQ(r1.shopType, "type");
    EXPECT_EQ(r1.totalPageNum, 4);
    EXPECT_EQ(r1.curPage, 2);
    ASSERT_EQ(r1.showShopNum, 2);
    EXPECT_EQ(r1.shops[0].id, 10);
    EXPECT_STREQ(r1.shops[0].shopName, "Ann's");
    EXPECT_STREQ(r1.shops[0].shopStar, "***");
    EXPECT_EQ(r1.shops[0].shopPageNum, 3);
    EXPECT_STREQ(r1.shops[0].intro, "intro");
    velmora_clear_19_1(&r1);

    // The goods list that ends both the 19_2 and the 19_6 message: a 16-bit count, then an int, a
    // 16-bit value, a text and another 16-bit value per entry.
    auto goods = [](int n) {
        WireBytes w;
        w.u16(n);
        for (int i = 0; i < n; ++i) w.i32(i).u16(2).str16("g").u16(-1);
        return w.str();
    };
    std::string shop2 = WireBytes().u16(0).i32(1).i32(2).i32(3).str8("a").str8("b").i32(4).i32(5).u8(6).u8(7).str8("c").u16(8).str() + goods(2);
    std::string shop6 = WireBytes().u16(0).i32(1).i32(2).i32(3).i32(4).str16("t").u8(5).u16(6).str() + goods(1);
    Velmora_Protocal_19_2 r2{};
    ASSERT_EQ(velmora_receive_19_2(shop2.data(), static_cast<long>(shop2.size()), &r2), 0);
    ASSERT_EQ(r2.count, 2);
    EXPECT_EQ(r2.goods[1].value1, 1);
    EXPECT_STREQ(r2.goods[1].text, "g");
    // Sent as 0xffff and read back as a signed 16-bit value.
    EXPECT_EQ(r2.goods[1].value3, -1);
    EXPECT_STREQ(r2.text3, "c");
    velmora_clear_19_2(&r2);
    Velmora_Protocal_19_6 r6{};
    ASSERT_EQ(velmora_receive_19_6(shop6.data(), static_cast<long>(shop6.size()), &r6), 0);
    ASSERT_EQ(r6.count, 1);
    EXPECT_STREQ(r6.text, "t");
    velmora_clear_19_6(&r6);

    // Every cut of each message fails with the record emptied and nothing left allocated.
    for (size_t cut = 0; cut < shops.size(); ++cut) {
        // The cut stays below the full size, so even a message that lacks only its last byte must
        // fail. Shops already read before the cut must be gone from the record as well.
        EXPECT_EQ(velmora_receive_19_1(shops.data(), static_cast<long>(cut), &r1), -1) << cut;
        EXPECT_EQ(r1.shops, nullptr);
    }
    for (size_t cut = 0; cut < shop2.size(); ++cut)
        EXPECT_EQ(velmora_receive_19_2(shop2.data(), static_cast<long>(cut), &r2), -1) << cut;
    for (size_t cut = 0; cut < shop6.size(); ++cut)
        EXPECT_EQ(velmora_receive_19_6(shop6.data(), static_cast<long>(cut), &r6), -1) << cut;
    // The messages are complete here, so only the refused hall word can make them fail.
    zqSetHallStatRefused(true);
    EXPECT_EQ(velmora_receive_19_1(shops.data(), static_cast<long>(shops.size()), &r1), -1);
    EXPECT_EQ(velmora_receive_19_2(shop2.data(), static_cast<long>(shop2.size()), &r2), -1);
    EXPECT_EQ(velmora_receive_19_6(shop6.data(), static_cast<long>(shop6.size()), &r6), -1);
    zqSetHallStatRefused(false);
}
