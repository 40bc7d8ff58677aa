// The shop panel, opened the way the product opens it: a script's local function asks for
// the shop, the loopback server answers with its tabs and the page of tab 2. Its grid, tabs,
// detail, selection and the buy request of each shop type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "ItemPanelsFixture.h"
#include "PanelElements.h"
#include "Net/velmora_shop.h"
#include "Scene/StoreLayer.h"
#include "Util/VisibleRect.h"
#include "gui/QNLableTTF.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/QNTableView.h"
#include "gui/RichText.h"
#include "support/FramePump.h"
#include "support/ShownTexts.h"

using namespace itempanels;

namespace {
// Opens the shop through a script's local function and checks what the panel shows and what it
// sends. ShopPanel scripts the loopback server: it answers the tab request with three tabs and a
// page request with items whose ids tell which tab was asked for. Later pages are mostly fed
// straight into the message parser, so their effect can be checked at once. Frames going out are
// compared from a count taken before the action. The version number below goes out with the tab
// list and has to come back in each page request.
constexpr int kListVersion = 31;

// The icon number is id % 64 + 1, so it stays within 1 to 64 for the positive ids used here: item
// 200 gets 200 % 64 + 1 = 9 and item 10 gets 11. Name and detail carry the id, which lets a test
// tell from a label which item it sees.
std::string shopItem(int id, int level = 3, int price = 250) {
    const std::string n = std::to_string(id);
    return WireBytes().i32(id).i32(level).u16(id % 64 + 1).i32(price).str16("item" + n).str16("detail of " + n);
}
// Builds n items with consecutive ids: items(200, 7) holds 200 to 206, and n = 0 gives an empty
// string.
std::string items(int first, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += shopItem(first + i);
    return s;
}
// A 0x1C08 body: hall word, shop type, version 8, input flag, title, money, object type 6.
std::string page(int shopType, int n, int first = 1, int propNum = -1) {
    // The count byte equals n unless propNum is zero or more; then propNum is written instead,
    // while the items that follow are still n.
    return WireBytes().u16(0).u8(shopType).i32(8).u8(0).str8("Shop").i32(900).i32(6).u8(propNum >= 0 ? propNum : n)
        .raw(items(first, n));
}

class ShopPanel : public ItemPanelHarness {
protected:
    void SetUp() override {
        ItemPanelHarness::SetUp();
        // A skip raised in the base set-up leaves only that function, so this one has to stop by
        // itself before it connects.
        if (IsSkipped()) return;
        connect();
        // The server: three tabs for the shop request, a page of `pageItems` for a tab.
        peer.onFrame(0x1C44, [](const std::string&) {
            // After the leading word come the list version and the number of tabs, which must
            // match the entries the loop writes, each an id and a name.
            WireBytes w;
            w.u16(0).i32(kListVersion).u8(3);
            for (int id : {1, 2, 3}) w.i32(id).str16("tab" + std::to_string(id));
            return LoopbackPeer::frame(0x1C45, w.str());
        });
        peer.onFrame(0x1C07, [this](const std::string& f) {
            // The tab id is read from bytes 8 to 11, highest byte first. Going through uint8_t
            // keeps a byte of 0x80 or more from being sign-extended and spoiling the other bits.
            const int tab = (static_cast<uint8_t>(f[8]) << 24) | (static_cast<uint8_t>(f[9]) << 16) |
                            (static_cast<uint8_t>(f[10]) << 8) | static_cast<uint8_t>(f[11]);
            // Ids start at tab * 100, so tab 2 gets items 200 onwards and tab 3 gets 300 onwards.
            // A detail text such as "detail of 300" thus proves whose page is shown.
            return LoopbackPeer::frame(0x1C08, page(1, pageItems, tab * 100));
        });
    }
    void TearDown() override {
        // The panel goes first, while the list and page data it was filled from still exist; the
        // base tears down the rest last.
        if (StoreLayer* s = StoreLayer::getInstance()) s->removeFromParent();
        freeShopList();
        freeShopData();
        ItemPanelHarness::TearDown();
    }
    // The script's local function, then the server's two answers.
    StoreLayer* openShop() {
        Tlv_runLocalFunc(0x10004, 0, 0, 0, 0, 0);
        // The panel appears once the server has answered, so frames are run until then. A timeout
        // is not reported here: the function returns null, and every caller asserts on the result.
        support::pumpUntil([] { return StoreLayer::getInstance() != nullptr; });
        eng::headless::step();
        return StoreLayer::getInstance();
    }
    // Hands a body to the client's parser without the network, so the tests can check the panel
    // right after the call.
    static void parse(unsigned short code, const std::string& body) {
        velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
    }
    // Looks through the menus that are direct children of the panel and returns the first item
    // with this tag, or null if none has it.
    static eng::Node* menuItemTagged(StoreLayer* s, int tag) {
        for (eng::Node* c : s->getChildren())
            if (auto* m = dynamic_cast<eng::Menu*>(c))
                if (eng::Node* b = m->getChildByTag(tag)) return b;
        return nullptr;
    }
    // The button is recognised by its exact place, 240 right of and 160 below the centre. If the
    // layout moves it, this returns null and the tests that buy fail on their assertion.
    static eng::Node* buyButton(StoreLayer* s) {
        const eng::Vec2 at(VisibleRect::center().x + 240, VisibleRect::center().y - 160);
        for (eng::Node* c : s->getChildren())
            if (auto* m = dynamic_cast<eng::Menu*>(c))
                for (eng::Node* b : m->getChildren())
                    if (b->getPosition() == at) return b;
        return nullptr;
    }
    static std::string detail(StoreLayer* s) { return s->getDetailView()->getRichText()->getMarkup(); }
    static void tapItem(StoreLayer* s, long i) {
        // A cell exists just for an item in view, so one scrolled out fails here. The assertion
        // leaves this helper alone; the calling test runs on. The point (58, 40) tapped below is
        // the middle of a 116 x 80 cell.
        eng::TableViewCell* cell = s->getItemTable()->cellAtIndex(i);
        ASSERT_NE(cell, nullptr) << "item " << i << " is not shown";
        eng::headless::tap(cell->convertToWorldSpace(eng::Vec2(58, 40)));
    }
    void buy(StoreLayer* s) {
        eng::Node* b = buyButton(s);
        ASSERT_NE(b, nullptr);
        eng::headless::tap(middleOf(b));
    }
    // Read when a page request arrives, not when the fixture is set up, so a test must change it
    // before it opens the shop.
    int pageItems = 7;
};
} // namespace

TEST_F(ShopPanel, OpensOnTabTwoWithTheTabsAndTheFirstItemsDetail) {
    // Counted before the shop opens, so that frames already sent while connecting are left out of
    // the comparison.
    const size_t before = peer.frames().size();
    StoreLayer* s = openShop();
    ASSERT_NE(s, nullptr);
    auto f = framesAfter(before, 2);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0], sent(0x1C44, WireBytes().i32(kRoleId)));
    // The version in this request comes from the tab list's answer, which shows that the page is
    // asked for after the list has arrived.
    EXPECT_EQ(f[1], sent(0x1C07, WireBytes().i32(2).i32(kListVersion).i32(kRoleId)));
    EXPECT_EQ(s->getParent(), running());
    const eng::Vec2 c = VisibleRect::center();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        eng::Node* tab = menuItemTagged(s, i + 1);
        ASSERT_NE(tab, nullptr) << "each tab button carries its tab id";
        // Tabs stand 80 apart and are 80 wide, so they touch: x is 240, 160 and 80 left of the
        // centre for i = 0, 1 and 2.
        EXPECT_EQ(tab->getPosition(), eng::Vec2(c.x - 240 + 80 * i, c.y + 176));
        EXPECT_EQ(tab->getContentSize(), eng::Size(80, 30));
    }
    EXPECT_EQ(s->getSelected(), 0);
    EXPECT_EQ(detail(s), "detail of 200") << "tab 2's page, item 0, before any tap";
    QNRichTextScrollView* d = s->getDetailView();
    EXPECT_EQ(d->getPosition(), eng::Vec2(c.x - 290, c.y - 180));
    EXPECT_EQ(d->getViewSize(), eng::Size(300, 150));
    // A tap on item 3 shows its detail.
    tapItem(s, 3);
    EXPECT_EQ(s->getSelected(), 3);
    EXPECT_EQ(detail(s), "detail of 203");
}

TEST_F(ShopPanel, TheElementsStandWhereTheLayoutPutsThem) {
    StoreLayer* s = openShop();
    ASSERT_NE(s, nullptr);
    const eng::Vec2 c = VisibleRect::center(), centre(0.5f, 0.5f), corner(0, 0);
    using panelelements::kInMenu;
    panelelements::expectElements(s, {
        {"frame", "gui/frame_1.png", c, {600, 400}, centre, -1},
        {"title bar", "gui/title_blue.png", {c.x, c.y + 220}, {620, 80}, centre, 0},
        {"close", "gui/btn_close.png", {c.x + 280, c.y + 220}, {}, centre, kInMenu},
        {"grid background", "gui/frame_1.png", {c.x - 290, c.y}, {580, 160}, corner, -1},
        {"buy", "gui/nbtn_blue.png", {c.x + 240, c.y - 160}, {}, centre, kInMenu},
        {"tab 1", "tabbg1.png", {c.x - 240, c.y + 176}, {80, 30}, centre, kInMenu},
    });
    const eng::Menu* menu = panelelements::menuOf(s);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 1);
    ASSERT_NE(buyButton(s), nullptr);
    EXPECT_TRUE(testsupport::shows(testsupport::labelTextUnder(buyButton(s)), "购买")) << "the string table's \"buy\"";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(testsupport::shows(testsupport::labelTextUnder(menuItemTagged(s, i + 1)), "tab" + std::to_string(i + 1)));
    }
    QNTableView* t = s->getItemTable();
    EXPECT_EQ(t->getAnchorPoint(), corner);
    EXPECT_EQ(t->getLocalZOrder(), 0);
    EXPECT_EQ(s->cellSize(t), eng::Size(116, 80));
    EXPECT_EQ(s->getDetailView()->getLocalZOrder(), 0);
    // The cell's four children: tag, where, z.
    eng::TableViewCell* cell = t->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    struct Child {
        int tag;
        eng::Vec2 at;
        int z;
    } children[] = {{100, {58, 40}, 0}, {200, {58, 40}, 1}, {301, {20, 20}, 2}, {302, {58, 20}, 2}};
    for (const Child& k : children) {
        SCOPED_TRACE(k.tag);
        eng::Node* n = cell->getChildByTag(k.tag);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getPosition(), k.at);
        EXPECT_EQ(n->getAnchorPoint(), centre);
        EXPECT_EQ(n->getLocalZOrder(), k.z);
    }
    for (int tag : {200, 302}) {
        SCOPED_TRACE(tag);
        auto* label = dynamic_cast<QNLableTTF*>(cell->getChildByTag(tag));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getFontName(), "FZHei-B01S");
        EXPECT_FLOAT_EQ(label->getFontSize(), 20);
    }
    auto* icon = dynamic_cast<eng::Sprite*>(cell->getChildByTag(100));
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(icon->getSpriteFrame(), nullptr);
    EXPECT_EQ(icon->getSpriteFrame()->getName(), "9.png") << "item 200's icon number 9";
    // Prices print signed, as the server's 32-bit value.
    parse(0x1C08, WireBytes().u16(0).u8(1).i32(8).u8(0).str8("Shop").i32(900).i32(6).u8(1).raw(shopItem(5, 3, -5)));
    // The cell is fetched again after the new page instead of relying on the pointer taken before
    // it.
    eng::TableViewCell* priced = t->cellAtIndex(0);
    ASSERT_NE(priced, nullptr);
    auto* price = dynamic_cast<QNLableTTF*>(priced->getChildByTag(302));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->getString(), "-5");
    EXPECT_TRUE(priced->getChildByTag(100)->isVisible());
    // An icon number without a frame leaves the cell without a picture, not with the last one.
    const std::string noFrame = WireBytes().i32(6).i32(3).u16(9999).i32(10).str16("item6").str16("detail of 6");
    parse(0x1C08, WireBytes().u16(0).u8(1).i32(8).u8(0).str8("Shop").i32(900).i32(6).u8(1).raw(noFrame));
    ASSERT_NE(t->cellAtIndex(0), nullptr);
    EXPECT_FALSE(t->cellAtIndex(0)->getChildByTag(100)->isVisible());
}

TEST_F(ShopPanel, ItemsFillRowsOfFiveFromTheTop) {
    // The height is the number of rows times 80: 7 items need 2 rows, 160, and 12 need 3 rows,
    // 240. A cell's x is its column times 116, and y counts up from the bottom, so item 6 (row 1,
    // column 1) stands at (116, 160 - 2 * 80) = (116, 0).
    struct Case {
        const char* name;
        int n;
        float contentHeight;
        std::vector<std::pair<long, eng::Vec2>> cells;
    } cases[] = {
        {"7 items: rows of 5 and 2", 7, 160, {{0, {0, 80}}, {4, {464, 80}}, {5, {0, 0}}, {6, {116, 0}}}},
        {"12 items: 3 rows, taller than the view", 12, 240, {{0, {0, 160}}, {10, {0, 0}}, {11, {116, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pageItems = c.n;
        // The first case opens the shop; the second finds the panel still open and reuses it, so
        // it also checks a change from a shorter page to a longer one.
        StoreLayer* s = StoreLayer::getInstance() ? StoreLayer::getInstance() : openShop();
        ASSERT_NE(s, nullptr);
        parse(0x1C08, page(1, c.n, 10));
        QNTableView* t = s->getItemTable();
        EXPECT_EQ(t->getPosition(), eng::Vec2(VisibleRect::center().x - 290, VisibleRect::center().y));
        EXPECT_EQ(t->getViewSize(), eng::Size(580, 160));
        EXPECT_EQ(s->numberOfCells(t), c.n);
        EXPECT_FLOAT_EQ(t->getContainer()->getContentSize().height, c.contentHeight);
        for (auto& [i, pos] : c.cells) {
            SCOPED_TRACE(i);
            // An offset of 160 - height shows the top rows: -80 for 12 items. From index 10 on the
            // two terms cancel to 0, which shows the bottom row, since a cell out of view could
            // not be fetched.
            t->setContentOffset(eng::Vec2(0, 160 - c.contentHeight + (i >= 10 ? c.contentHeight - 160 : 0)));
            eng::TableViewCell* cell = t->cellAtIndex(i);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->getPosition(), pos);
        }
        // The cell's pieces: icon frame, name and price.
        t->setContentOffset(eng::Vec2(0, 160 - c.contentHeight));
        eng::TableViewCell* first = t->cellAtIndex(0);
        ASSERT_NE(first, nullptr);
        auto* name = dynamic_cast<QNLableTTF*>(first->getChildByTag(200));
        auto* price = dynamic_cast<QNLableTTF*>(first->getChildByTag(302));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(price, nullptr);
        EXPECT_EQ(name->getString(), "item10");
        EXPECT_EQ(name->getPosition(), eng::Vec2(58, 40));
        EXPECT_EQ(price->getString(), "250");
        EXPECT_EQ(price->getPosition(), eng::Vec2(58, 20));
        EXPECT_TRUE(first->getChildByTag(100)->isVisible()) << "frame 11.png is in the atlas";
        EXPECT_EQ(first->getChildByTag(301)->getPosition(), eng::Vec2(20, 20));
    }
}

TEST_F(ShopPanel, ATabTapAsksForItsPageWhichResetsTheSelection) {
    StoreLayer* s = openShop();
    ASSERT_NE(s, nullptr);
    // Moves the selection off 0 first; otherwise the reset at the end could not be told from no
    // change.
    tapItem(s, 4);
    ASSERT_EQ(s->getSelected(), 4);
    const size_t before = peer.frames().size();
    eng::headless::tap(middleOf(menuItemTagged(s, 3)));
    auto f = framesAfter(before, 1);
    ASSERT_GE(f.size(), 1u);
    EXPECT_EQ(f[0], sent(0x1C07, WireBytes().i32(3).i32(kListVersion).i32(kRoleId)));
    // The page comes back over the connection, so the test waits for its first item's detail
    // before it looks at the selection.
    ASSERT_TRUE(support::pumpUntil([&] { return detail(s) == "detail of 300"; })) << detail(s);
    EXPECT_EQ(s->getSelected(), 0) << "a new page selects its first item";
    EXPECT_EQ(StoreLayer::getInstance(), s) << "the open panel took the page";
    int panels = 0;
    // Each child that is a shop panel adds 1 to the sum, so a second panel opened on top of the
    // first would be noticed.
    for (eng::Node* c : running()->getChildren()) panels += dynamic_cast<StoreLayer*>(c) != nullptr;
    EXPECT_EQ(panels, 1);
}

TEST_F(ShopPanel, BuySendsTheMessageOfTheShopTypeForTheSelectedItem) {
    StoreLayer* s = openShop();
    ASSERT_NE(s, nullptr);
    // Types 1, 2 and 3 each have their own message, while 0 and 5 both end in 0x1C13, the message
    // for the other types tried here. The body is the same for all of them.
    struct Case {
        int shopType;
        uint16_t code;
    } cases[] = {{1, 0x1C09}, {2, 0x1C21}, {3, 0x1C25}, {0, 0x1C13}, {5, 0x1C13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shopType);
        parse(0x1C08, page(c.shopType, 3, 40));
        // Each new page puts the selection back to item 0, so item 1 is tapped anew in every
        // round; with ids from 40 that is item 41.
        tapItem(s, 1);
        const size_t before = peer.frames().size();
        buy(s);
        auto f = framesAfter(before, 1);
        ASSERT_EQ(f.size(), 1u);
        // Version 8, role, one piece, object type 6, item 41 of level 3.
        EXPECT_EQ(f[0], sent(c.code, WireBytes().i32(8).i32(kRoleId).i32(1).i32(6).i32(41).i32(3)));
    }
}

TEST_F(ShopPanel, BuyActsOnlyOnAnItemOfThePageShown) {
    StoreLayer* s = openShop();
    ASSERT_NE(s, nullptr);
    {
        SCOPED_TRACE("a shorter page after item 5 was selected buys its item 0");
        // Index 5 is valid in the opening page of 7 items but lies beyond the end of the page of 2
        // that follows.
        tapItem(s, 5);
        parse(0x1C08, page(1, 2, 60));
        EXPECT_EQ(detail(s), "detail of 60");
        const size_t before = peer.frames().size();
        buy(s);
        auto f = framesAfter(before, 1);
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], sent(0x1C09, WireBytes().i32(8).i32(kRoleId).i32(1).i32(6).i32(60).i32(3)));
    }
    {
        SCOPED_TRACE("an empty page: nothing, and an empty detail");
        parse(0x1C08, page(1, 0));
        EXPECT_EQ(detail(s), "");
        EXPECT_EQ(s->numberOfCells(s->getItemTable()), 0);
        const size_t before = peer.frames().size();
        buy(s);
        // There is no frame to wait for, so the traffic is left to settle and the total is
        // compared with the count from before.
        EXPECT_EQ(framesSettled(), before);
    }
    {
        SCOPED_TRACE("a page cut short: the store is emptied and so is the panel");
        // A full page goes first, so that the empty grid afterwards must come from the short one.
        // Its 40 bytes end inside the first item although the count byte promises three.
        parse(0x1C08, page(1, 3, 70));
        parse(0x1C08, page(1, 3, 80).substr(0, 40));
        EXPECT_EQ(s->numberOfCells(s->getItemTable()), 0);
        EXPECT_EQ(detail(s), "");
        const size_t before = peer.frames().size();
        buy(s);
        EXPECT_EQ(framesSettled(), before);
    }
    {
        SCOPED_TRACE("without a main role: nothing");
        parse(0x1C08, page(1, 3, 90));
        VelmoraRole* me = GlobalData::getMainRole();
        // The extra reference keeps the role alive while the global state does not hold it. It is
        // put back before the release, so later code finds the role as before.
        me->retain();
        GlobalData::setMainRole(nullptr);
        const size_t before = peer.frames().size();
        buy(s);
        EXPECT_EQ(framesSettled(), before);
        GlobalData::setMainRole(me);
        me->release();
    }
}

TEST_F(ShopPanel, APanelBuiltOnAnEmptyPageShowsTheNextPagesDetail) {
    // Set before opening, so that the panel is built with no item to select or describe.
    pageItems = 0;
    StoreLayer* s = openShop();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getDetailView(), nullptr) << "the detail view exists from the start";
    EXPECT_EQ(detail(s), "");
    parse(0x1C08, page(1, 4, 20));
    EXPECT_EQ(detail(s), "detail of 20");
    EXPECT_EQ(s->getShownItemCount(), 4);
    s->onClickClose(nullptr);
    // No frame is run in between: closing has to clear the instance at once.
    EXPECT_EQ(StoreLayer::getInstance(), nullptr);
}
