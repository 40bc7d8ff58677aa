// The inventory panel: its openers, the bag table, the equipment slots, the grey and lock
// rules, and a grid update arriving while it is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../Net/MapBattleFixture.h"
#include "PanelElements.h"
#include "Net/velmora_item.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/PackageLayer.h"
#include "Util/AnimationRole.h"
#include "Util/velmora_mem.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Menu.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"
#include "support/ShownTexts.h"
#include "Util/VisibleRect.h"

using namespace mapfixture;
using support::WireBytes;

namespace {
// The first three codes go through open() to Tlv_runLocalFunc, each bringing up the panel in a
// different use. kInBattle is a marker that is compared in the grey and lock test and not passed
// to that function.
constexpr long kOpenBag = 0x10002, kOpenDeposit = 0x1000C, kFeedPet = 0x1000A;
constexpr long kInBattle = -1;  // the battle use, which no local function opens

// Encodes one cell as the 0x1402 message carries it, so the order and width of the writes must
// match what the decoder reads. In flags, 2 means the cell holds an item and 1 means it is usable:
// 3 is a usable item, 2 an unusable one, 1 an emptied cell. The usage bits the tests rely on are
// 0x10 for pet food and 0x08 for battle items.
std::string grid(int id, int flags, int usage, int icon, int count = 1) {
    return WireBytes().u16(id).u16(flags).u16(usage).u16(icon).str16("desc").u16(count);
}
// Builds the message body: a 16-bit count, then the encoded cells back to back with no separator.
// Two cells give the count 2 followed by both cells in the order passed.
std::string grids(const std::vector<std::string>& cells) {
    WireBytes w;
    w.u16(static_cast<int>(cells.size()));
    for (auto& c : cells) w.raw(c);
    return w;
}

// Puts the map fixture's scene on the director and clears the state that outlives a panel, which
// is the grid list and the money global. Tests feed lists in with parse(), open a panel with
// open() and read the node tree by tag.
class InventoryPanel : public OnMap {
protected:
    void SetUp() override {
        // The base set-up has to come first because the scene used below belongs to it. In a build
        // without the pictures, GTEST_SKIP returns from here at once and the test body is not run,
        // though TearDown still is.
        OnMap::SetUp();
#ifdef VELMORA_PLACEHOLDERS
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#else
        GTEST_SKIP() << "no placeholder pictures in this build (Python 3 missing)";
#endif
        eng::Director::getInstance()->runWithScene(scene->getScene());
        // The amount is above 2147483647, the largest signed 32-bit value, so a label that printed
        // it as signed would show a negative number.
        velmora_mySmallMoney = 4000000000u;
    }
    // The panel may already be gone, hence the null check. It is taken down before the grid list
    // it shows is freed, and the money goes back to 0, so that the next test starts with no panel
    // and no records.
    void TearDown() override {
        if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
        PackageLayer::freePackageGrids();
        velmora_mySmallMoney = 0;
        OnMap::TearDown();
    }
    // Runs the opener, steps the engine once and returns the current panel, or null when none came
    // up. Callers therefore assert on the result before using it.
    static PackageLayer* open(long code, long a = 0, long b = 0, long c = 0) {
        Tlv_runLocalFunc(code, a, b, c, 0, 0);
        eng::headless::step();
        return PackageLayer::getInstance();
    }
    static eng::Vec2 M() { return VisibleRect::center(); }
    // Slots 0 to 2 form the top row, 76 apart. Slots 3 to 6 go down the left column and 7 to 10
    // down the right one, both from 75 to -153 in steps of 76. Each sum is cut to a whole number,
    // as the panel's own positions are: with a centre x of 480.5, slot 0 would be at 230, not
    // 230.5.
    static eng::Vec2 slotAt(int i) {
        const float dx[] = {-250, -174, -98, -290, -290, -290, -290, -62, -62, -62, -62};
        const float dy[] = {149, 149, 149, 75, -1, -77, -153, 75, -1, -77, -153};
        return {static_cast<float>(static_cast<int>(M().x + dx[i])), static_cast<float>(static_cast<int>(M().y + dy[i]))};
    }
    // The bag cell showing index k, or null when it is not made.
    static eng::TableViewCell* cell(PackageLayer* p, long k) {
        // Index k stands for grid id 100 + k. The table may exist without having made that cell,
        // for instance while its row is scrolled out of view, so both the table and the result can
        // be null.
        return p->getBagTable() ? p->getBagTable()->cellAtIndex(k) : nullptr;
    }
};
} // namespace

TEST_F(InventoryPanel, BagTableIsSixtyCellsInFourColumnsAtItsPlace) {
    PackageLayer* p = open(kOpenBag);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getParent(), scene->getScene());
    eng::TableView* t = p->getBagTable();
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(t->getPositionX(), M().x + 10);
    EXPECT_FLOAT_EQ(t->getPositionY(), M().y - 75);
    EXPECT_FLOAT_EQ(t->getViewSize().width, 318);
    EXPECT_FLOAT_EQ(t->getViewSize().height, 264);
    // The view is 264 high, which is four rows of 66, so the 60 cells need scrolling. The cells
    // checked below are in the first two rows, which show when the panel opens.
    EXPECT_EQ(p->numberOfCells(t), 60);
    // 15 rows of 66, filled top down; the 4 columns share the 318 width evenly.
    EXPECT_FLOAT_EQ(t->getContainer()->getContentSize().height, 15 * 66);
    struct Case {
        long index;
        float x, y;
    } cases[] = {{0, 0, 14 * 66}, {3, 3 * 79.5f, 14 * 66}, {4, 0, 13 * 66}, {7, 3 * 79.5f, 13 * 66}};
    // The expected place of index i is x = (i % 4) * 79.5 and y = (14 - i / 4) * 66. Index 7 is
    // column 3 of row 1, giving 238.5 and 858. Rows are numbered from the top while y grows
    // upwards, so the first row has the largest y.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        eng::TableViewCell* k = cell(p, c.index);
        ASSERT_NE(k, nullptr);
        EXPECT_NEAR(k->getPositionX(), c.x, 0.01);
        EXPECT_NEAR(k->getPositionY(), c.y, 0.01);
    }
}

TEST_F(InventoryPanel, TheElementsStandWhereTheLayoutPutsThem) {
    PackageLayer* p = open(kOpenBag);
    ASSERT_NE(p, nullptr);
    const eng::Vec2 m = M(), centre(0.5f, 0.5f), corner(0, 0);
    // Offsets in this test are measured from the centre of the visible area, so the expectations
    // hold for different screen sizes.
    auto at = [&](float dx, float dy) { return eng::Vec2(m.x + dx, m.y + dy); };
    using panelelements::kInMenu;
    panelelements::expectElements(p, {
        {"frame", "gui/frame_1.png", m, {705, 430}, centre, 0},
        {"title bar", "gui/title_blue.png", at(0, 235), {765, 0}, centre, 1},
        {"close", "gui/btn_close.png", at(332, 235), {}, centre, kInMenu},
        {"left frame", "gui/frame_2.png", at(-340, -203), {330, 400}, corner, 1},
        {"role backdrop", "gui/bg_role.png", at(-172, -25), {}, centre, 1},
        {"right frame", "gui/frame_2.png", at(-1, -143), {340, 339}, corner, 1},
        {"coin", "gui/gold_coin.png", at(30, -123), {}, eng::Vec2(0.5f, 0), 2},
        {"money box", "gui/bg_slot.png", at(48, -121), {230, 27}, corner, 2},
        {"open the mall", "gui/nbtn_blue.png", at(98, -180), {}, centre, kInMenu},
        {"sort", "gui/nbtn_blue.png", at(248, -180), {}, centre, kInMenu},
    });
    // Tag 2000 is the menu that holds the clickable parts, including the slot buttons the other
    // tests look up. Its position must be (0, 0) so that its children's positions can be compared
    // directly with panel coordinates.
    eng::Node* menu = p->getChildByTag(2000);
    ASSERT_NE(dynamic_cast<eng::Menu*>(menu), nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 4);
    EXPECT_EQ(menu->getPosition(), eng::Vec2(0, 0));
    // The two bag buttons' captions in the panel's button style.
    FontStyle button(18, FontStyle::FONT_HEI, eng::Color3B(252, 213, 98));
    button.strokeSize = 1;
    button.strokeColor = eng::Color3B(0, 0, 0);
    struct Caption {
        float dx;
        std::string text;
    } captions[] = {{98, "打开商城"}, {248, "整理"}};
    for (const Caption& k : captions) {
        SCOPED_TRACE(k.text);
        QNButton* found = nullptr;
        // The buttons are looked up by their exact position. If the node found there is not a
        // QNButton, the cast gives null and the assertion below fails.
        for (eng::Node* b : menu->getChildren())
            if (b->getPosition() == at(k.dx, -180)) found = dynamic_cast<QNButton*>(b);
        ASSERT_NE(found, nullptr);
        ASSERT_NE(found->getCaption(), nullptr);
        // wrapFontStyle returns a buffer with its length in len, and the caller releases it with
        // std::free. Comparing the whole markup checks the font, size, colours and stroke together
        // with the words.
        int len = 0;
        char* markup = RichText::wrapFontStyle(k.text.c_str(), static_cast<int>(k.text.size()), button, &len);
        ASSERT_NE(markup, nullptr);
        EXPECT_EQ(found->getCaption()->getMarkup(), std::string(markup, static_cast<size_t>(len)));
        std::free(markup);
    }
    // The money: a label from (68, -119), over its box.
    QNLableTTF* money = nullptr;
    // Only the panel's direct children are searched, so the captions inside the buttons cannot be
    // taken for the money label.
    for (eng::Node* c : p->getChildren())
        if (auto* l = dynamic_cast<QNLableTTF*>(c)) money = l;
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->getPosition(), at(68, -119));
    EXPECT_EQ(money->getAnchorPoint(), corner);
    EXPECT_EQ(money->getLocalZOrder(), 3);
    EXPECT_EQ(money->getFontName(), "FZHei-B01S");
    EXPECT_FLOAT_EQ(money->getFontSize(), 20);
    eng::TableView* t = p->getBagTable();
    EXPECT_EQ(t->getAnchorPoint(), corner);
    EXPECT_EQ(t->getLocalZOrder(), 2);
    EXPECT_EQ(p->cellSize(t), eng::Size(79.5f, 66));
    // Each empty slot: its frame at z 2 and its label picture at z 3.
    const char* labels[] = {"gui/str_qita.png",   "gui/str_qita.png",    "gui/str_qita.png",    "gui/str_toukui.png",
                            "gui/str_yifu.png",   "gui/str_shouzuo.png", "gui/str_wuqi.png",    "gui/str_guazhui.png",
                            "gui/str_yvpei.png",  "gui/str_shouzuo.png", "gui/str_xiezi.png"};
    // Three tag ranges describe slot i: 1100 + i for its frame, 1200 + i for its label picture and
    // 1000 + i for the item button inside the menu. Slot 6, for example, uses 1106, 1206 and 1006.
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        eng::Node* frame = p->getChildByTag(1100 + i);
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(panelelements::endsWith(panelelements::pictureOf(frame), "gui/cell_bule3.png"));
        EXPECT_EQ(frame->getLocalZOrder(), 2);
        EXPECT_EQ(frame->getAnchorPoint(), centre);
        eng::Node* label = p->getChildByTag(1200 + i);
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(panelelements::endsWith(panelelements::pictureOf(label), labels[i])) << panelelements::pictureOf(label);
        EXPECT_EQ(label->getLocalZOrder(), 3);
        EXPECT_EQ(label->getAnchorPoint(), centre);
    }
    // A bag cell's three children, centred in the cell.
    eng::TableViewCell* k = cell(p, 0);
    ASSERT_NE(k, nullptr);
    struct Child {
        int tag;
        const char* picture;  // "": not checked
        int z;
    } children[] = {{100, "gui/cell_bule3.png", 0}, {101, "", 0}, {102, "gui/lock.png", 1}};
    // Every bag cell carries the same three children: the background at tag 100, the item picture
    // at 101 and the lock at 102. What a cell shows is decided by visibility, so the item child
    // exists here even though no grid was received. The lock has the higher z and is drawn over
    // the item.
    for (const Child& c : children) {
        SCOPED_TRACE(c.tag);
        eng::Node* n = k->getChildByTag(c.tag);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getPosition(), eng::Vec2(79.5f / 2, 33));
        EXPECT_EQ(n->getAnchorPoint(), centre);
        EXPECT_EQ(n->getLocalZOrder(), c.z);
        if (*c.picture) {
            EXPECT_TRUE(panelelements::endsWith(panelelements::pictureOf(n), c.picture)) << panelelements::pictureOf(n);
        }
    }
    EXPECT_EQ(k->getChildByTag(100)->getContentSize(), eng::Size(60, 60));
}

// The panels are made with create() instead of through the openers, which lets one loop cover the
// uses that have no code in this file as well.
TEST_F(InventoryPanel, EachUseHasItsTitleInTheWindowTitleStyle) {
    FontStyle style(34, FontStyle::FONT_LISHU, eng::Color3B(219, 206, 147));
    style.strokeSize = 1;
    style.strokeColor = eng::Color3B(0, 0, 0);
    struct Case {
        PackageLayer::PackageType use;
        std::string title;
    } cases[] = {{PackageLayer::PACKAGE_BAG, "包裹"},          {PackageLayer::PACKAGE_DEPOSIT, "存入钱庄"},
                 {PackageLayer::PACKAGE_SHOW_IN_CHAT, "聊天展示"}, {PackageLayer::PACKAGE_USE_IN_PK, "使用物品"},
                 {PackageLayer::PACKAGE_FEED_PET, "宠物喂养"},     {PackageLayer::PACKAGE_SELL_TO_SYSTEM, "回收物品"},
                 {PackageLayer::PACKAGE_ADD_TO_MY_SHOP, "商品上架"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PackageLayer* p = PackageLayer::create(c.use);
        ASSERT_NE(p, nullptr);
        // create() leaves the panel without a parent, so it is added to the scene by hand. The
        // removal at the end of each round keeps the uses from piling up.
        scene->getScene()->addChild(p, 0);
        RichText* title = nullptr;
        // The title is the RichText among the direct children, and the loop keeps the last one it
        // meets.
        for (eng::Node* n : p->getChildren())
            if (auto* r = dynamic_cast<RichText*>(n)) title = r;
        ASSERT_NE(title, nullptr);
        int len = 0;
        char* markup = RichText::wrapFontStyle(c.title.c_str(), static_cast<int>(c.title.size()), style, &len);
        ASSERT_NE(markup, nullptr);
        EXPECT_EQ(title->getMarkup(), std::string(markup, static_cast<size_t>(len)));
        std::free(markup);
        EXPECT_EQ(title->getPosition(), eng::Vec2(M().x, M().y + 235));
        EXPECT_EQ(title->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(title->getLocalZOrder(), 2);
        p->removeFromParent();
    }
}

// Follows the slots through three states: no records, a first list that fills two of them, and a
// second list that empties one and changes the other. The same panel stays open throughout, so the
// updates must replace nodes in place without leaving old ones behind.
TEST_F(InventoryPanel, SlotsShowTheirLabelUntilAnItemArrivesThenAButtonAtTheSamePlace) {
    PackageLayer* p = open(kOpenBag);
    ASSERT_NE(p, nullptr);
    auto* menu = dynamic_cast<eng::Menu*>(p->getChildByTag(2000));
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        eng::Node* frame = p->getChildByTag(1100 + i);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getPosition(), slotAt(i));
        EXPECT_EQ(frame->getContentSize(), eng::Size(60, 60));
        eng::Node* label = p->getChildByTag(1200 + i);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getPosition(), slotAt(i));
        EXPECT_EQ(menu->getChildByTag(1000 + i), nullptr);
    }
    // Slot 4 worn and usable, slot 6 worn but unusable, bag cell 100 occupied.
    parse(0x1402, grids({grid(4, 3, 0, 5), grid(6, 2, 0, 6), grid(100, 3, 0, 7)}));
    eng::headless::step();
    // The update has to refresh the open panel, not build another. The menu pointer taken earlier
    // is used again below and depends on this.
    ASSERT_EQ(PackageLayer::getInstance(), p);
    for (int i : {4, 6}) {
        SCOPED_TRACE(i);
        eng::Node* b = menu->getChildByTag(1000 + i);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->getPosition(), slotAt(i));
        EXPECT_FLOAT_EQ(b->getScale(), 0.8f);
        EXPECT_EQ(p->getChildByTag(1200 + i), nullptr) << "the label goes when the slot holds an item";
    }
    // Flags 3 leave the button at full white, while flags 2 tint it to half grey. Slot 5 was not
    // in the list, so its label at tag 1205 must still be there.
    EXPECT_EQ(menu->getChildByTag(1004)->getColor(), eng::Color3B(255, 255, 255));
    EXPECT_EQ(menu->getChildByTag(1006)->getColor(), eng::Color3B(128, 128, 128));
    EXPECT_NE(p->getChildByTag(1205), nullptr);
    // The cell of grid 100 now shows its item without the lock.
    eng::TableViewCell* k = cell(p, 0);
    // Grid 100 is cell 0 of the bag. Its flags are 3, so the item picture is shown and the lock is
    // hidden.
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->getChildByTag(101)->isVisible());
    EXPECT_FALSE(k->getChildByTag(102)->isVisible());
    // Slot 4 emptied and slot 6 changed by the next list: each slot holds one thing at a time.
    parse(0x1402, grids({grid(4, 1, 0, 5), grid(6, 3, 0, 9)}));
    eng::headless::step();
    EXPECT_EQ(menu->getChildByTag(1004), nullptr) << "an emptied slot loses its button";
    EXPECT_NE(p->getChildByTag(1204), nullptr) << "and shows its label again";
    int buttons = 0, frames = 0;
    // The nodes are counted because getChildByTag returns a single match and would hide a
    // duplicate. Each comparison adds 1 for a matching tag and 0 otherwise, so an old button left
    // under the new one would make the sum 2.
    for (eng::Node* c : menu->getChildren()) buttons += c->getTag() == 1006;
    for (eng::Node* c : p->getChildren()) frames += c->getTag() == 1106;
    EXPECT_EQ(buttons, 1) << "one button for slot 6";
    EXPECT_EQ(frames, 1) << "one frame for slot 6";
    EXPECT_EQ(menu->getChildByTag(1006)->getColor(), eng::Color3B(255, 255, 255)) << "now usable";
}

// The lock follows the usable bit alone. Grey needs an item and either a missing usable bit or a
// missing usage bit that the use asks for: 0x10 when feeding, 0x08 in battle, none for the bag or
// a deposit. Thus 0x14 in battle is grey without a lock, since it is usable but lacks 0x08, and
// flags 0 give a lock with nothing to tint.
TEST_F(InventoryPanel, GreyAndLockFollowTheUseAndTheFlags) {
    struct Case {
        const char* name;
        long code;
        int flags, usage;
        bool grey, lock, item;
    } cases[] = {
        {"bag: usable", kOpenBag, 3, 0, false, false, true},
        {"bag: unusable is grey under the lock", kOpenBag, 2, 0x18, true, true, true},
        {"bag: no item, usable", kOpenBag, 1, 0, false, false, false},
        {"bag: no item, unusable shows only the lock", kOpenBag, 0, 0, false, true, false},
        {"deposit ignores the battle and food bits", kOpenDeposit, 3, 0, false, false, true},
        {"feed: food", kFeedPet, 3, 0x10, false, false, true},
        {"feed: not food is grey", kFeedPet, 3, 0x08, true, false, true},
        {"battle: a battle item", kInBattle, 3, 0x08, false, false, true},
        {"battle: not a battle item is grey", kInBattle, 3, 0x14, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records from the previous case are dropped first. The same flags then go to grid 101,
        // which is bag cell 1, and to grid 2, which is an equipment slot, so each case checks the
        // rule in both places.
        PackageLayer::freePackageGrids();
        parse(0x1402, grids({grid(101, c.flags, c.usage, 9), grid(2, c.flags, c.usage, 9)}));
        PackageLayer* p = c.code == kInBattle ? nullptr : open(c.code);
        if (c.code == kInBattle) {
            // The battle screen opens this use; the panel is made directly here.
            scene->getScene()->addChild(PackageLayer::create(PackageLayer::PACKAGE_USE_IN_PK), 0);
            eng::headless::step();
            p = PackageLayer::getInstance();
        }
        ASSERT_NE(p, nullptr);
        eng::TableViewCell* k = cell(p, 1);
        ASSERT_NE(k, nullptr);
        auto* item = k->getChildByTag(101);
        EXPECT_EQ(item->isVisible(), c.item);
        // Colour and scale matter only while the picture is shown, so a hidden item is not checked
        // for them.
        if (c.item) {
            EXPECT_EQ(item->getColor(), c.grey ? eng::Color3B(128, 128, 128) : eng::Color3B(255, 255, 255));
            EXPECT_FLOAT_EQ(item->getScale(), 0.8f);
        }
        EXPECT_EQ(k->getChildByTag(102)->isVisible(), c.lock);
        EXPECT_FLOAT_EQ(k->getChildByTag(102)->getScale(), 0.5f);
        // A slot shows its state through the button's presence and tint. An empty slot has no
        // button at all, whereas an empty bag cell keeps its item child and hides it.
        eng::Node* b = p->getChildByTag(2000)->getChildByTag(1002);
        EXPECT_EQ(b != nullptr, c.item) << "a slot button only for an occupied slot";
        if (b) {
            EXPECT_EQ(b->getColor(), c.grey ? eng::Color3B(128, 128, 128) : eng::Color3B(255, 255, 255));
        }
    }
    // A cell without a record: the lock at half scale and no item.
    PackageLayer* p = PackageLayer::getInstance();
    // Cell 10 would be grid 110, which is not in the last list. A missing record counts as locked,
    // the same look as a record with flags 0.
    eng::TableViewCell* empty = cell(p, 10);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->getChildByTag(101)->isVisible());
    EXPECT_TRUE(empty->getChildByTag(102)->isVisible());
}

// The menu holds one button more for each extra action, so its child count tells the uses apart: 3
// for the bag and 1 for the others. No grids are received here, so no slot button adds to the
// count.
TEST_F(InventoryPanel, ButtonsAndStatusResetBelongToTheBagUseOnly) {
    struct Case {
        const char* name;
        long code;
        size_t menuItems;
        bool resets;
    } cases[] = {
        {"bag: close, mall, sort", kOpenBag, 3, true},
        {"deposit: close only", kOpenDeposit, 1, false},
        {"feed: close only", kFeedPet, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageLayer* p = open(c.code);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getChildByTag(2000)->getChildrenCount(), c.menuItems);
        GameSceneUILayer* ui = scene->getUILayer();
        ASSERT_NE(ui, nullptr);
        // The layer is moved off the origin before closing. Without this a reset to (0, 0) could
        // not be told from a layer that was left alone.
        ui->setPosition(eng::Vec2(40, 30));
        p->onClickClose(nullptr);
        EXPECT_EQ(PackageLayer::getInstance(), nullptr);
        EXPECT_EQ(ui->getPosition(), c.resets ? eng::Vec2(0, 0) : eng::Vec2(40, 30));
        // Closing the deposit and feed panels leaves the layer at (40, 30), so it is put back
        // here.
        ui->setPosition(eng::Vec2(0, 0));
    }
}

// The money label gets its text when the panel is built, from the value set in SetUp, and a grid
// update does not rewrite it. The bag cells do follow the update, and without an engine step in
// between.
TEST_F(InventoryPanel, GridUpdateWhileOpenRefreshesCellsButNotMoney) {
    PackageLayer* p = open(kOpenBag);
    ASSERT_NE(p, nullptr);
    QNLableTTF* money = nullptr;
    for (eng::Node* c : p->getChildren())
        if (auto* l = dynamic_cast<QNLableTTF*>(c)) money = l;
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->getString(), "4000000000") << "money prints unsigned";
    // Cell 5 is looked up again after each list instead of being kept in a variable, so the checks
    // hold whether the refresh reuses the cell or makes a new one. Grid 105 is the record it
    // shows.
    EXPECT_FALSE(cell(p, 5)->getChildByTag(101)->isVisible());
    velmora_mySmallMoney = 7;
    parse(0x1402, grids({grid(105, 3, 0, 12)}));
    EXPECT_TRUE(cell(p, 5)->getChildByTag(101)->isVisible());
    EXPECT_EQ(money->getString(), "4000000000");
    // An icon number without a frame leaves the cell without a picture, not with the last one.
    parse(0x1402, grids({grid(105, 3, 0, 9999)}));
    EXPECT_FALSE(cell(p, 5)->getChildByTag(101)->isVisible());
}

// Opening another use replaces the panel instead of stacking on it. The count goes over the
// scene's direct children, because getInstance() alone would not reveal an older panel still
// attached.
TEST_F(InventoryPanel, OpeningASecondPanelLeavesOnlyTheNewOne) {
    PackageLayer* first = open(kOpenBag);
    ASSERT_NE(first, nullptr);
    PackageLayer* second = open(kOpenDeposit);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    int panels = 0;
    for (eng::Node* c : scene->getScene()->getChildren()) panels += dynamic_cast<PackageLayer*>(c) != nullptr;
    EXPECT_EQ(panels, 1);
}

TEST_F(InventoryPanel, ACellThatCannotBeAllocatedIsSkippedWithItsTextFreed) {
    // Every point at which the tracked allocator may fail while a list of two new cells is
    // decoded and merged; the allocation report at the end of the test shows any text left.
    int partial = 0;
    // Each round gives the allocator a larger allowance, from 0 up to 8, so the failure moves
    // through the decoding step by step. No panel is open, which keeps building nodes out of the
    // count.
    for (int allowed = 0; allowed <= 8; ++allowed) {
        SCOPED_TRACE(allowed);
        PackageLayer::freePackageGrids();
        {
            // The inner block limits the failing allocator to the parse call. The old records are
            // freed before it begins, and the list is walked after it ends.
            FailingHeap heap(allowed);
            parse(0x1402, grids({grid(100, 3, 0, 5), grid(101, 3, 0, 6)}));
        }
        int listed = 0;
        for (const VelmoraPackageGridSt* g = PackageLayer::getPackageGrids(); g; g = g->next) ++listed;
        EXPECT_LE(listed, 2);
        // With one record listed it must be the first one, with its text whole: a failure on the
        // second cell may not damage what was merged before it.
        if (listed == 1) {
            ++partial;
            ASSERT_NE(PackageLayer::getPackageGrid(100), nullptr) << "the first cell is kept";
            EXPECT_STREQ(PackageLayer::getPackageGrid(100)->info, "desc");
        }
        if (allowed == 8) {
            EXPECT_EQ(listed, 2) << "with enough memory both are merged";
        }
    }
    // Without this check the loop could pass while going straight from no records to two, and the
    // half-finished case would not have been tested.
    EXPECT_GE(partial, 1) << "some point fails the second cell's record alone";
    PackageLayer::freePackageGrids();
}

// The figure is optional. When the role is missing or its look has no animation, the panel must
// still open with everything else in place.
TEST_F(InventoryPanel, TheMainRolesFigureStandsInTheLeftFrameOnlyWithAMainRole) {
    struct Case {
        const char* name;
        const char* look;  // null: no main role
        bool figure;
    } cases[] = {{"a main role with a look", "xzn", true},
                 {"a look without its animation", "nosuchlook", false},
                 {"no main role", nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraRole* held = GlobalData::getMainRole();
        // This extra reference keeps the role alive while the global is set to null. It is given
        // back at the end of the round, after the role has been restored.
        held->retain();
        if (c.look) {
            // The role owns its look string, so the old one is freed with the tracked allocator
            // before a copy of the new one takes its place. A literal must not be stored there
            // directly.
            VELMORA_FREE(held->lookType);
            held->lookType = getStringCopy(c.look);
        } else {
            GlobalData::setMainRole(nullptr);
        }
        PackageLayer* p = open(kOpenBag);
        ASSERT_NE(p, nullptr);
        // The cast gives null both when no child has the tag and when the child is of another
        // type, so a plain placeholder node would not pass as a figure.
        auto* figure = dynamic_cast<AnimationRole*>(p->getChildByTag(PackageLayer::kRoleFigureTag));
        EXPECT_EQ(figure != nullptr, c.figure);
        if (figure) {
            EXPECT_EQ(figure->getPosition(), eng::Vec2(M().x - 172, M().y - 85));
            EXPECT_EQ(figure->getLocalZOrder(), 2);
            EXPECT_EQ(figure->getCurrentAction(), "stand_8");
            EXPECT_TRUE(figure->isPlaying());
            EXPECT_GT(figure->getLoop(), 0) << "looped";
        }
        EXPECT_NE(p->getBagTable(), nullptr) << "the rest of the panel is built";
        p->removeFromParent();
        GlobalData::setMainRole(held);
        held->release();
    }
}

// Slots use ids 0 to 10 and the bag 100 to 159, so the four ids lie just beyond these ranges. An
// id of -1 is outside them whether its 16 bits are read back as -1 or as 65535.
TEST_F(InventoryPanel, GridIdsOutsideTheSlotsAndTheBagAreKeptButNeverShown) {
    parse(0x1402, grids({grid(11, 3, 0, 5), grid(99, 3, 0, 6), grid(160, 3, 0, 7), grid(-1, 3, 0, 8)}));
    int listed = 0;
    for (const VelmoraPackageGridSt* g = PackageLayer::getPackageGrids(); g; g = g->next) ++listed;
    EXPECT_EQ(listed, 4) << "kept in the list";
    PackageLayer* p = open(kOpenBag);
    ASSERT_NE(p, nullptr);
    auto* menu = p->getChildByTag(2000);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu->getChildByTag(1000 + i), nullptr);
        EXPECT_NE(p->getChildByTag(1200 + i), nullptr) << "every slot shows its label";
    }
    // Cells 0 and 59 are the ends of the bag, where grid 99 or 160 would appear if a range check
    // were off by one.
    for (long k : {0L, 59L}) {
        SCOPED_TRACE(k);
        // The rows are 990 high in a view of 264, so an offset of -726 shows the top rows and 0
        // the bottom ones. Scrolling first makes sure the wanted cell has been made.
        p->getBagTable()->setContentOffset(eng::Vec2(0, k ? 0.0f : 264.0f - 990.0f));
        eng::TableViewCell* c = cell(p, k);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->getChildByTag(101)->isVisible()) << "no cell shows them";
    }
}
