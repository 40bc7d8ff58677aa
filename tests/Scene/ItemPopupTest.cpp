// The item popup of the inventory: which buttons it offers where, where it stands, how a
// touch outside it ends it, and what a grid update does to an open one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ItemPanelsFixture.h"
#include "PanelElements.h"
#include "Util/VisibleRect.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

using namespace itempanels;
using Type = PackageLayer::PackageType;

namespace {
using ItemPopup = ItemPanelHarness;

// A popup button as the tests compare it. The caption is the node's name, not text drawn on it,
// and the position is in the popup's own coordinates, so it doesn't depend on where the popup
// stands.
struct Button {
    std::string caption;
    eng::Vec2 anchor, position;
};

// Looks only at menus that are direct children of the popup and lists their buttons in child
// order. The order matters because the button test compares the list with its expected one index
// by index. A popup without a menu gives an empty list.
std::vector<Button> buttonsOf(PackageGridInfoLayer* p) {
    std::vector<Button> out;
    for (eng::Node* c : p->getChildren())
        if (auto* menu = dynamic_cast<eng::Menu*>(c))
            for (eng::Node* b : menu->getChildren()) out.push_back({b->getName(), b->getAnchorPoint(), b->getPosition()});
    return out;
}
} // namespace

// Runs each use of the inventory against an equipment slot and a bag cell. A slot offers a button
// only in the bag and chat uses; a cell's button depends on the record's bits.
TEST_F(ItemPopup, ButtonsFollowThePlaceTheUseAndTheFlags) {
    const eng::Vec2 corner(0, 0), bottomMiddle(0.5f, 0), bottomRight(1, 0), middle(160, 10);
    struct Case {
        const char* name;
        Type use;
        // True taps equipment slot 4 (grid 4), false taps bag cell 0 (grid 100).
        bool slot;
        // In flags, bit 2 marks the grid as occupied and bit 1 as usable, so 3 is a usable item
        // and 2 an unusable one that still opens the popup. In usage, 0x04 is tradable, 0x08
        // battle item and 0x10 pet food. The refusing rows set the other two bits, such as 0x14
        // for battle, so a test of the wrong bit would show a button and fail.
        int flags, usage;
        std::vector<Button> expected;
    } cases[] = {
        {"slot, bag: unequip", Type::PACKAGE_BAG, true, 3, 0, {{"卸下", bottomMiddle, middle}}},
        {"slot, bag, unusable: unequip still offered", Type::PACKAGE_BAG, true, 2, 0, {{"卸下", bottomMiddle, middle}}},
        {"slot, chat: show", Type::PACKAGE_SHOW_IN_CHAT, true, 3, 0x1C, {{"展示", corner, middle}}},
        {"slot, deposit: none", Type::PACKAGE_DEPOSIT, true, 3, 0x1C, {}},
        {"slot, battle: none", Type::PACKAGE_USE_IN_PK, true, 3, 0x1C, {}},
        {"slot, feed: none", Type::PACKAGE_FEED_PET, true, 3, 0x1C, {}},
        {"slot, recycle: none", Type::PACKAGE_SELL_TO_SYSTEM, true, 3, 0x1C, {}},
        {"slot, listing: none", Type::PACKAGE_ADD_TO_MY_SHOP, true, 3, 0x1C, {}},
        {"cell, bag, usable: use and drop",
         Type::PACKAGE_BAG,
         false,
         3,
         0,
         {{"使用", corner, eng::Vec2(10, 10)}, {"丢弃", bottomRight, eng::Vec2(310, 10)}}},
        {"cell, bag, unusable: drop only", Type::PACKAGE_BAG, false, 2, 0, {{"丢弃", bottomRight, eng::Vec2(310, 10)}}},
        {"cell, deposit", Type::PACKAGE_DEPOSIT, false, 2, 0, {{"存入", corner, middle}}},
        {"cell, chat", Type::PACKAGE_SHOW_IN_CHAT, false, 2, 0, {{"展示", corner, middle}}},
        {"cell, battle, battle item", Type::PACKAGE_USE_IN_PK, false, 3, 0x08, {{"使用", corner, middle}}},
        {"cell, battle, other item", Type::PACKAGE_USE_IN_PK, false, 3, 0x14, {}},
        {"cell, feed, food", Type::PACKAGE_FEED_PET, false, 3, 0x10, {{"喂养", corner, middle}}},
        {"cell, feed, not food", Type::PACKAGE_FEED_PET, false, 3, 0x0C, {}},
        {"cell, recycle, tradable", Type::PACKAGE_SELL_TO_SYSTEM, false, 3, 0x04, {{"回收", corner, middle}}},
        {"cell, recycle, not tradable", Type::PACKAGE_SELL_TO_SYSTEM, false, 3, 0x18, {}},
        {"cell, listing, tradable", Type::PACKAGE_ADD_TO_MY_SHOP, false, 3, 0x04, {{"上架", corner, middle}}},
        {"cell, listing, not tradable", Type::PACKAGE_ADD_TO_MY_SHOP, false, 3, 0x18, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the old records first means each case sees just the two grids merged next. The
        // merge comes before the panel opens, so the panel is built with them.
        PackageLayer::freePackageGrids();
        // Both grids get the same flags but different texts, so the markup check below shows which
        // of the two records the popup was made from.
        merge({grid(4, c.flags, c.usage, 3, 1, "<font>worn</font>"), grid(100, c.flags, c.usage, 5, 1, "bagged")});
        PackageLayer* p = openUse(c.use);
        ASSERT_NE(p, nullptr);
        if (c.slot) tapSlot(p, 4);
        else tapCell(p, 0);
        // A failed ASSERT inside tapSlot or tapCell returns only from that helper, so the popup
        // has to be checked again here before it is used.
        PackageGridInfoLayer* info = popup();
        ASSERT_NE(info, nullptr) << "the popup opens even without buttons";
        EXPECT_EQ(info->getParent(), p);
        EXPECT_EQ(info->getLocalZOrder(), 10);
        EXPECT_EQ(info->getGridId(), c.slot ? 4 : 100);
        auto* text = dynamic_cast<QNRichTextScrollView*>(named(info, "info"));
        ASSERT_NE(text, nullptr) << "the description is shown";
        EXPECT_EQ(text->getRichText()->getMarkup(), c.slot ? "<font>worn</font>" : "bagged");
        EXPECT_EQ(text->getPosition(), eng::Vec2(20, 60));
        EXPECT_EQ(text->getViewSize(), eng::Size(280, 240));
        std::vector<Button> shown = buttonsOf(info);
        // Has to be fatal: the loop below indexes the expected list by the shown count and would
        // read past its end if more buttons were shown.
        ASSERT_EQ(shown.size(), c.expected.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].caption, c.expected[i].caption);
            EXPECT_EQ(shown[i].anchor, c.expected[i].anchor) << shown[i].caption;
            EXPECT_EQ(shown[i].position, c.expected[i].position) << shown[i].caption;
        }
        // The popup and its panel are both taken down before the next case, because openUse
        // returns whatever PackageLayer::getInstance() holds and must not find the previous panel
        // there.
        PackageGridInfoLayer::close();
        p->removeFromParent();
        eng::headless::step();
    }
}

TEST_F(ItemPopup, ThePopupIsA320SquareOnAHalfSeenFrame) {
    merge({grid(100, 3)});
    PackageLayer* p = openUse(Type::PACKAGE_BAG);
    ASSERT_NE(p, nullptr);
    tapCell(p, 0);
    PackageGridInfoLayer* info = popup();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getContentSize(), eng::Size(320, 320));
    panelelements::expectElements(info, {{"frame", "gui/frame_9.png", {0, 0}, {320, 320}, {0, 0}, -10}});
    for (eng::Node* c : info->getChildren()) {
        if (panelelements::endsWith(panelelements::pictureOf(c), "gui/frame_9.png")) {
            // Opacity runs from 0 to 255, so at 200 roughly a fifth of what lies behind shows
            // through.
            EXPECT_EQ(c->getOpacity(), 200);
        }
    }
    for (const Button& b : buttonsOf(info)) {
        SCOPED_TRACE(b.caption);
        eng::Node* n = named(info, b.caption);
        EXPECT_TRUE(panelelements::endsWith(panelelements::pictureOf(n), "gui/nbtn_blue.png"));
    }
    // Flags 3 in the bag give the use and drop buttons. Without this count the loop above would
    // pass on a popup with no buttons at all.
    EXPECT_EQ(buttonsOf(info).size(), 2u);
}

TEST_F(ItemPopup, AnEmptyGridOrAMissingRecordOpensNothingAndNoInfoMeansNoText) {
    // Grids 100 and 3 have flags 1, which lacks the occupied bit 2. Grid 101 is occupied but has
    // an empty info.
    merge({grid(100, 1, 0), grid(3, 1, 0), grid(101, 3, 0, 7, 1, "")});
    PackageLayer* p = openUse(Type::PACKAGE_BAG);
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* name;
        // Bag cell k shows grid 100 + k, so cell 0 has the unoccupied record 100 and cell 5 would
        // need grid 105, which was never merged.
        long cell;
    } cases[] = {{"a record that is not occupied", 0}, {"no record at all", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tapCell(p, c.cell);
        EXPECT_EQ(popup(), nullptr);
    }
    // Looked up directly because tapSlot fails the test when a slot has no button.
    EXPECT_EQ(p->getChildByTag(PackageLayer::kMenuTag)->getChildByTag(1003), nullptr) << "an empty slot has no button";
    tapCell(p, 1);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(named(popup(), "info"), nullptr) << "an info of length 0 makes no text view";
    // The popup of cell 1 is still open here, so this one call checks both the null record and the
    // closing of the earlier popup.
    EXPECT_EQ(PackageGridInfoLayer::create(Type::PACKAGE_BAG, nullptr, false, eng::Vec2(0, 0)), nullptr);
    EXPECT_EQ(popup(), nullptr) << "create closes the open popup first";
}

// An axis steps back by 320 for as long as the point plus 320 reaches the visible edge, and a
// negative result becomes 0. For example x 1300 goes to 980, 660 and 340, where 340 + 320 = 660 is
// below 960; y 900 goes to 580, 260 and -60, which ends as 0. Touching the edge counts as not
// fitting: 639 + 320 = 959 stays, 640 + 320 = 960 steps.
TEST_F(ItemPopup, PlacementStepsDownAndLeftBy320AndStopsAtZero) {
    // The visible rectangle is 960 x 540 from (0, 0).
    merge({grid(100, 3)});
    const VelmoraPackageGridSt* g = PackageLayer::getPackageGrid(100);
    ASSERT_NE(g, nullptr);
    struct Case {
        const char* name;
        eng::Vec2 point, expected;
    } cases[] = {
        {"fits", {100, 100}, {100, 100}},
        {"just fits below the top and left of the right edge", {639, 219}, {639, 219}},
        {"touching the top edge steps down, then 0", {100, 220}, {100, 0}},
        {"touching the right edge steps left", {640, 100}, {320, 100}},
        {"top right: down and left", {700, 300}, {380, 0}},
        {"far out: several steps", {1300, 900}, {340, 0}},
        {"negative stays at 0", {-50, -10}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No panel is open and the popup gets no parent, so the RefPtr holds a reference to it
        // during the checks.
        eng::RefPtr<PackageGridInfoLayer> p(PackageGridInfoLayer::create(Type::PACKAGE_BAG, g, false, c.point));
        ASSERT_NE(p.get(), nullptr);
        EXPECT_EQ(p->getPosition(), c.expected);
        EXPECT_EQ(PackageGridInfoLayer::getInstance(), p.get());
    }
}

TEST_F(ItemPopup, ACellsPopupStandsAtTheCellAsShownAfterScrolling) {
    merge({grid(100, 3), grid(111, 3), grid(115, 3)});
    PackageLayer* p = openUse(Type::PACKAGE_BAG);
    ASSERT_NE(p, nullptr);
    const eng::Vec2 m = VisibleRect::center();
    // The centre is (480, 270), which puts the table's lower left corner at (490, 195).
    const eng::Vec2 table(m.x + 10, m.y - 75);
    // 15 rows of 66 in a 264-high view: the top row shows at an offset of 264 - 990.
    struct Case {
        const char* name;
        float offsetY;
        long cell;
        eng::Vec2 expected;
    } cases[] = {
        // Cell 0 at (0, 924) in the content: y 195 - 726 + 924 = 393, one step down to 73.
        {"top row, not scrolled", 264 - 990, 0, {table.x, 73}},
        // Cell 11 (row 2, column 3) at (238.5, 792); scrolled by one row: y 195 - 660 + 792.
        {"scrolled by a row", 264 - 990 + 66, 11, {table.x + 238.5f - 320, 327 - 320}},
        // Cell 15 (row 3, column 3) at (238.5, 726); y 195 - 594 + 726 = 327.
        {"scrolled by two rows", 264 - 990 + 132, 15, {table.x + 238.5f - 320, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p->getBagTable()->setContentOffset(eng::Vec2(0, c.offsetY));
        // The step lets the table lay out its cells for the new offset; tapCell fails on a cell
        // that isn't shown.
        eng::headless::step();
        tapCell(p, c.cell);
        ASSERT_NE(popup(), nullptr);
        EXPECT_EQ(popup()->getGridId(), 100 + c.cell);
        // In the scrolled cases x is 490 + 238.5 = 728.5, and since 728.5 + 320 passes 960 it
        // steps left once to 408.5. The tolerance allows for float rounding.
        EXPECT_NEAR(popup()->getPositionX(), c.expected.x, 0.01);
        EXPECT_NEAR(popup()->getPositionY(), c.expected.y, 0.01);
        // An open popup would swallow the next case's tap instead of letting it reach the cell.
        PackageGridInfoLayer::close();
    }
    // An equipment button's popup starts from the button's own place: slot 0 stands at
    // M + (-250, 149) = (230, 419), one step down gives (230, 99).
    merge({grid(0, 3)});
    // Grid 0 was merged with the panel already open, so this also needs the update to have given
    // the slot its button.
    tapSlot(p, 0);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->getGridId(), 0);
    EXPECT_EQ(popup()->getPosition(), eng::Vec2(230, 99));
}

TEST_F(ItemPopup, ATouchOutsideOnlyRemovesThePopupAndTheNextOneOpensTheOther) {
    merge({grid(100, 3), grid(103, 3), grid(4, 3)});
    PackageLayer* p = openUse(Type::PACKAGE_BAG);
    ASSERT_NE(p, nullptr);
    // Cell 0 lies outside the popup (which stands right of it, from the table's x + 238.5 - 320).
    struct Case {
        const char* name;
        bool slot;
        int expectedGrid;
    } cases[] = {{"another cell", false, 100}, {"an equipment button", true, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cell 3's popup covers x 408.5 to 728.5 and y 73 to 393, while the middle of cell 0 is at
        // about (530, 426), just above it.
        tapCell(p, 3);
        ASSERT_NE(popup(), nullptr);
        EXPECT_EQ(popup()->getGridId(), 103);
        if (c.slot) tapSlot(p, 4);
        else tapCell(p, 0);
        EXPECT_EQ(popup(), nullptr) << "the touch only removed the popup";
        EXPECT_EQ(PackageLayer::getInstance(), p) << "nothing below heard it";
        // The same tap again: with the popup gone, it now reaches the cell or button and opens
        // that grid's popup.
        if (c.slot) tapSlot(p, 4);
        else tapCell(p, 0);
        ASSERT_NE(popup(), nullptr);
        EXPECT_EQ(popup()->getGridId(), c.expectedGrid);
        PackageGridInfoLayer::close();
    }
    // A touch inside the popup keeps it, and the close button below it is not reached.
    tapCell(p, 0);
    ASSERT_NE(popup(), nullptr);
    // The point is in the popup's own coordinates, well above the buttons, which stand at y 10, so
    // the tap doesn't press one.
    eng::headless::tap(popup()->convertToWorldSpace(eng::Vec2(160, 200)));
    EXPECT_NE(popup(), nullptr);
    // The script function that closes the popup.
    Tlv_runLocalFunc(0x20003, 0, 0, 0, 0, 0);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(PackageLayer::getInstance(), p);
}

TEST_F(ItemPopup, AGridUpdateWhileOpenClosesItOnlyWhenItsGridIsEmptied) {
    // The two texts, "first" here and "second" later, show whether an open popup keeps its text or
    // rereads the record.
    merge({grid(100, 3, 0, 7, 1, "first"), grid(101, 3)});
    PackageLayer* p = openUse(Type::PACKAGE_BAG);
    ASSERT_NE(p, nullptr);
    tapCell(p, 0);
    ASSERT_NE(popup(), nullptr);
    // Another grid changes: the popup stays. Its own grid changes: it stays with the text
    // taken at opening, though the record's text is freed.
    merge({grid(101, 1)});
    // A merge changes only the grids it lists, so emptying 101 leaves 100 occupied.
    ASSERT_NE(popup(), nullptr);
    merge({grid(100, 3, 0, 7, 1, "second")});
    ASSERT_NE(popup(), nullptr);
    auto* text = dynamic_cast<QNRichTextScrollView*>(named(popup(), "info"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getRichText()->getMarkup(), "first");
    // Its grid is emptied: it closes.
    merge({grid(100, 1)});
    // Flags 1 cleared the occupied bit of the popup's own grid. Only the popup goes; the inventory
    // below stays open.
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(PackageLayer::getInstance(), p);
}
