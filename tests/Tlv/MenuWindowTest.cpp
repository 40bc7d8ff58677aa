// The menu window of item 17: its place over the top window, its rows and entry scripts.
#include <gtest/gtest.h>

#include "Tlv/Tlv_menu.h"
#include "Tlv/Tlv_text.h"
#include "TlvWindowTestSupport.h"
#include "gui/QNLableTTF.h"

using namespace tlvtest;

namespace {

// Opens menus from item 17 values and checks their geometry, row labels, touch handling, cell
// reuse and parsing, then the builder that writes such items. The rows are encoded here, open()
// runs them as a script and hands back the new menu, and the tests reach its rows through the
// table found by tag. Windows stack on one shared scene and draw their tags from a shared counter,
// so tests that loop over cases clear both before each case.
std::string menuValue(const std::vector<Entry>& rows, int count = -1) {
    return std::string(1, '\x07') + static_cast<char>(count < 0 ? rows.size() : count) + entries(rows);
}

class MenuWindow : public WindowTest {
protected:
    // Returns the menu only when the script added exactly one child to the scene. None or several
    // give null, so a caller's null check covers both.
    Tlv_menu* open(const std::vector<Entry>& rows) {
        size_t before = scene->getChildrenCount();
        run(item(17, menuValue(rows)));
        return scene->getChildrenCount() == before + 1 ? newest<Tlv_menu>(scene) : nullptr;
    }
    static eng::TableView* tableOf(Tlv_menu* m) {
        return dynamic_cast<eng::TableView*>(m->getChildByTag(TlvItemWindow::kTableTag));
    }
    // A plain popup with the next popup id.
    eng::Node* popup(eng::Rect r) {
        eng::Node* n = addPopup();
        n->setPosition(r.origin);
        n->setContentSize(r.size);
        return n;
    }
};

TEST_F(MenuWindow, HalfOfTheTopPopupCentredInIt) {
    struct Case {
        const char* what;
        bool withPopup;
        eng::Rect popup, frame, table;
        int tag;
    };
    // The menu is half the popup's size, centred in it, with the table 10 units inside each edge.
    // For the popup at (100, 50) sized 600 by 300, the size is 300 by 150 and the origin is 100 +
    // 150 and 50 + 75. With 601 by 301 the halves 300.5 and 150.5 are cut to 300 and 150, but the
    // origin keeps its fraction: 0.5 + (601 - 300) / 2 = 151 and (301 - 150) / 2 = 75.5.
    const Case cases[] = {
        {"a full-screen popup", true, {0, 0, 960, 540}, {240, 135, 480, 270}, {250, 145, 460, 250}, -10002},
        {"a smaller popup elsewhere", true, {100, 50, 600, 300}, {250, 125, 300, 150}, {260, 135, 280, 130}, -10002},
        {"odd sizes cut each bound to a whole unit", true, {0.5f, 0, 601, 301}, {151, 75.5f, 300, 150},
         {161, 85, 280, 130}, -10002},
        {"no popup: the visible rectangle", false, {}, {240, 135, 480, 270}, {250, 145, 460, 250}, -10001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tags count down from -10001 as windows open. After the reset the popup takes -10001 and
        // the menu -10002, or the menu takes -10001 when it is alone.
        CommonModalLayer::commonWinId = 0;
        scene->removeAllChildren();
        if (c.withPopup) popup(c.popup);
        Tlv_menu* m = open({{1, "one", ""}, {2, "two", ""}});
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getTag(), c.tag);
        EXPECT_EQ(m->getLocalZOrder(), 0);
        EXPECT_EQ(m->getFrame(), c.frame);
        EXPECT_EQ(m->getScale(), 1.0f) << "no opening animation";
        eng::TableView* table = tableOf(m);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(placed(table), c.table);
        EXPECT_EQ(m->cellSize(table), eng::Size(c.frame.size.width - 20, 30));
        EXPECT_EQ(m->getChildrenCount(), 1u) << "no frame, title or buttons";
    }
}

TEST_F(MenuWindow, RowsShowTheirTextAsALabelTaggedByRow) {
    Tlv_menu* m = open({{1, "one", ""}, {2, "", ""}, {3, "three", ""}});
    ASSERT_NE(m, nullptr);
    eng::TableView* table = tableOf(m);
    auto cells = table->liveCells();
    ASSERT_EQ(cells.size(), 3u);
    // A null stands for a row with empty text, which gets a cell but no label.
    const char* texts[] = {"one", nullptr, "three"};
    for (long i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The tag is the row index, not the entry's id: the ids here are 1 to 3 and the tags 0 to
        // 2.
        auto* label = dynamic_cast<QNLableTTF*>(cells[static_cast<size_t>(i)]->getChildByTag(static_cast<int>(i)));
        if (!texts[i]) {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), texts[i]);
        EXPECT_EQ(label->getPosition(), eng::Vec2(0, 0));
        EXPECT_EQ(label->getAnchorPoint(), eng::Vec2(0, 0));
        EXPECT_EQ(label->getFontSize(), 20.0f);
        EXPECT_EQ(label->getDimensions().width, 460.0f);
    }
}

TEST_F(MenuWindow, TouchedEntryRunsItsScriptAtOnceThenTheMenuCloses) {
    struct Case {
        const char* what;
        std::string script;
        std::string sent;
    };
    // In the last case the script itself closes the top window, which is the menu. The menu's own
    // closing afterwards must not take the popup below with it, and the rest of the script must
    // still run.
    const Case cases[] = {
        {"a script", addData("A"), "A"},
        {"an empty script only closes", "", ""},
        {"a script closing the top window closes the menu once", closeWin(0) + addData("B"), "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        init_svrctrl();
        scene->removeAllChildren();
        CommonModalLayer::commonWinId = 0;
        eng::Node* below = popup({0, 0, 960, 540});
        Tlv_menu* m = open({{1, "x", c.script}});
        ASSERT_NE(m, nullptr);
        eng::headless::step();  // the scene alone holds the menu from now on
        tapRow(tableOf(m), 0);
        // Read before another frame is stepped, so the script must have run within the tap itself.
        EXPECT_EQ(sendBuffer(), c.sent);
        ASSERT_EQ(scene->getChildrenCount(), 1u);
        EXPECT_EQ(scene->getChildren().front(), below);
        EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10001);
        // Two more frames give late work on the closed menu a chance to show up within the case
        // that caused it.
        eng::headless::stepFrames(2);
    }
}

TEST_F(MenuWindow, TouchOffTheEntriesKeepsItAndReachesNothingBelow) {
    std::string text = s32(0) + s32(960) + s32(540) + str16("OK") + str16("") + str16("") + str16("") +
                       str32(addData("B")) + str32("");
    run(item(7, "\x01" + text));
    settle();
    eng::Node* ok = named(scene->getChildren().back(), "ok");
    ASSERT_NE(ok, nullptr);
    eng::Vec2 onButton = middleOf(ok);
    Tlv_menu* m = open({{1, "x", addData("A")}});
    ASSERT_NE(m, nullptr);
    // The button must lie outside the menu. Otherwise the tap would only show that the menu covers
    // it, not that touches beside the menu are held back too.
    ASSERT_FALSE(m->getFrame().containsPoint(onButton));
    eng::headless::tap(onButton);
    // In a window of 960 by 540 the table spans y 145 to 395, and its single row of 30 takes 365
    // to 395, so y 150 meets empty table.
    eng::headless::tap({480, 150});  // inside the menu, below its one row
    eng::headless::stepFrames(2);
    EXPECT_EQ(sendBuffer(), "");
    EXPECT_EQ(m->getParent(), scene);
}

TEST_F(MenuWindow, ScrollingALongMenuKeepsItsCellsBounded) {
    std::vector<Entry> rows;
    for (int i = 0; i < 200; ++i) rows.push_back({i, "entry " + std::to_string(i), ""});
    Tlv_menu* m = open(rows);
    ASSERT_NE(m, nullptr);
    eng::TableView* table = tableOf(m);
    eng::Vec2 mid = middleOf(table);
    // Each drag moves 200 units, so twelve cover up to 2400, or 80 rows of 30. The check for an
    // index above 20 leaves a wide margin.
    for (int k = 0; k < 12; ++k) {
        eng::headless::drag(mid - eng::Vec2(0, 100), mid + eng::Vec2(0, 100), 6);
        eng::headless::stepFrames(20);
    }
    auto cells = table->liveCells();
    ASSERT_FALSE(cells.empty());
    EXPECT_GT(cells.front()->getIdx(), 20) << "the drags scrolled the menu";
    // Live and free cells together are all the table keeps. A view of 250 units touches at most 10
    // rows of 30, so 16 leaves some slack while one cell per row would fail.
    EXPECT_LE(cells.size() + table->freeCellCount(), 16u) << "about one view of rows, reused";
    for (eng::TableViewCell* cell : cells) {
        // A reused cell must have dropped its former label, and the new one must carry the tag and
        // text of the row now shown.
        EXPECT_EQ(cell->getChildrenCount(), 1u);
        auto* label = dynamic_cast<QNLableTTF*>(cell->getChildByTag(static_cast<int>(cell->getIdx())));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), rows[static_cast<size_t>(cell->getIdx())].text);
    }
}

TEST_F(MenuWindow, ValueEndingEarlyOpensWithTheWholeEntriesReadBefore) {
    std::string v = menuValue({{1, "a", addData("A")}, {2, "b", addData("B")}});
    // The count still says 2, but the missing three bytes cut into the second entry's script, so
    // only the first entry is whole.
    run(item(17, v.substr(0, v.size() - 3)));
    Tlv_menu* m = newest<Tlv_menu>(scene);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getItems().size(), 1u);
    // A single byte leaves no room for a count. The menu still opens, empty, and on top of the
    // first one.
    run(item(17, std::string(1, '\0')));
    ASSERT_EQ(scene->getChildrenCount(), 2u);
    EXPECT_TRUE(newest<Tlv_menu>(scene)->getItems().empty());
}

TEST_F(MenuWindow, BuilderItemAndItsLimits) {
    auto* b = new Tlv_menu();  // autoreleased
    b->addItem(5, getStringCopy("ab"), getStringCopy("xyz"), 3);
    b->addItem(6, nullptr, nullptr, 0);
    // The 8 bytes are the tag (2), the length (4), the leading byte and the count. The first entry
    // takes 4 for its id, 2 + 2 for the text and 4 + 3 for the script. The second has null
    // strings, written as empty ones: 4 + 2 + 4.
    ASSERT_EQ(b->getTlvDatalen(), 8 + 15 + 10);
    char* bytes = b->getTlvData();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, 33), u16(17) + s32(27) + std::string(1, '\0') + "\x02" +
                                          entries({{5, "ab", "xyz"}, {6, "", ""}}));
    // The buffer belongs to the caller, who has to free it.
    VELMORA_FREE(bytes);
    b->run();
    Tlv_menu* shown = newest<Tlv_menu>(scene);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getItems().size(), 2u);

    auto* many = new Tlv_menu();
    // The count is one byte, so 255 entries are the most an item can hold. With 256 the builder
    // gives no length and no data, and run() opens nothing.
    for (int i = 0; i < 256; ++i) many->addItem(i, nullptr, nullptr, 0);
    EXPECT_EQ(many->getTlvDatalen(), -1);
    EXPECT_EQ(many->getTlvData(), nullptr);
    many->run();
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

} // namespace
