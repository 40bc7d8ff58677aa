// Server lists (tables and grids of item nodes) and tab controls.
#include <gtest/gtest.h>

#include "NodeTreeSupport.h"
#include "eng/Sprite.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/QNTableView.h"

using namespace nodetest;

namespace {
// Adds ready-made lists, tab heads and tab pages to the node fixture. Their scripts send short
// marks, so one look at sent() tells which scripts ran and in which order.
class NodeLists : public NodeTest {
protected:
    // A list of n panels of 300 x 40 (one column) in a 300 x 200 view at (0, 0), each item
    // with a normal and a selected picture and a script that sends its index.
    Tlv_Node* list(int n, const std::string& extra = {}) {
        support::WireBytes w;
        // The attribute is its tag, an item count and then the nodes one after another. The count
        // must match the number of nodes written in the loop.
        w.u16(TAG_LIST_ITEMS).i32(n);
        for (int i = 0; i < n; ++i)
            w.raw(node(NODE_TYPE_PANEL, id(100 + i) + size(300, 40) + bg("gui/p120x40.png") + bgSel("gui/sel.png") +
                                            script(mark(std::to_string(i))) + userData("ud" + std::to_string(i))));
        return show(node(NODE_TYPE_LIST, id(10) + size(300, 200) + grid(300, 40) + extra + w.str()));
    }
    // Null when the list built no table. The grid class derives from this type, so both kinds are
    // found here.
    static eng::TableView* table(Tlv_Node* n) { return dynamic_cast<eng::TableView*>(n->getChildByTag(Tlv_Node::kTagTable)); }
    // Empty when the item has no background or no texture, for instance before it is laid out.
    static std::string bgOf(Tlv_Node* n) {
        auto* s = dynamic_cast<eng::Sprite*>(n->getChildByTag(Tlv_Node::kTagBackground));
        return s && s->getTexture() ? s->getTexture()->getPath() : "";
    }
    // Three 3-item lists of tab heads or three button heads over three pages.
    std::string pages() {
        // A page sends its mark when it is laid out while visible, so the marks show which pages
        // have been built.
        return items(TAG_TAB_PAGES, {node(NODE_TYPE_PANEL, id(31) + size(5, 5) + onShow(mark("p0"))),
                                     node(NODE_TYPE_PANEL, id(32) + size(5, 5) + onShow(mark("p1"))),
                                     node(NODE_TYPE_PANEL, id(33) + size(5, 5) + onShow(mark("p2")))});
    }
    std::string buttonHeads() {
        // The heads stand 100 points apart, so a tap at x 500, 600 or 700 picks the head with
        // index 0, 1 or 2.
        return items(TAG_TAB_HEADS, {node(NODE_TYPE_BUTTON, id(21) + bg("gui/p60x30.png") + pos(500, 100) + script(mark("h0"))),
                                     node(NODE_TYPE_BUTTON, id(22) + bg("gui/p60x30.png") + pos(600, 100) + script(mark("h1"))),
                                     node(NODE_TYPE_BUTTON, id(23) + bg("gui/p60x30.png") + pos(700, 100) + script(mark("h2")))});
    }
};
} // namespace

TEST_F(NodeLists, CellWidthDecidesGridTableOrNothing) {
    struct Case {
        const char* what;
        int w, h;
        bool table, grid;
    };
    // What counts is how many cell widths fit in the list's 300 points: 300 / 100 = 3 gives a
    // grid, 300 / 300 = 1 the plain table, and 400 does not fit even once. A zero width or height
    // leaves nothing to divide the list into.
    const Case cases[] = {
        {"three columns: a grid", 100, 40, true, true},
        {"one column: the plain table", 300, 40, true, false},
        {"wider than the list: nothing", 400, 40, false, false},
        {"no cell height: nothing", 100, 0, false, false},
        {"no cell width: nothing", 0, 40, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tlv_Node* n = show(node(NODE_TYPE_LIST, size(300, 200) + grid(c.w, c.h) +
                                                   items(TAG_LIST_ITEMS, {node(1, size(10, 10)), node(1, size(10, 10))})));
        eng::TableView* t = table(n);
        EXPECT_EQ(t != nullptr, c.table);
        // The cast of a null table is null as well, so the cases without a table pass through here
        // with grid set to false.
        EXPECT_EQ(dynamic_cast<QNTableView*>(t) != nullptr, c.grid);
        if (t) {
            EXPECT_EQ(t->getViewSize(), eng::Size(300, 200));
            EXPECT_EQ(t->getFillOrder(), eng::TableView::FillOrder::TopDown);
        }
        n->removeFromParent();
    }
}

TEST_F(NodeLists, GridShowsItsItemsInCellsAtTheirOrigin) {
    Tlv_Node* n = show(node(NODE_TYPE_LIST, size(300, 200) + grid(100, 40) + items(TAG_LIST_ITEMS, {
        node(1, id(1) + size(90, 30) + pos(55, 66)), node(1, id(2) + size(90, 30)), node(1, id(3) + size(90, 30)),
        node(1, id(4) + size(90, 30))})));
    eng::headless::step();
    auto cells = table(n)->liveCells();
    ASSERT_EQ(cells.size(), 4u);
    // Three to a row from the top of the 80-high content: item 3 starts the second row.
    EXPECT_EQ(cells[3]->getPosition(), eng::Vec2(0, 0));
    // Four items in three columns make two rows of 40, and y counts up from the bottom. The item
    // with index 1 is in the second column of the upper row: x = 1 * 100 and y = 80 - 40.
    EXPECT_EQ(cells[1]->getPosition(), eng::Vec2(100, 40));
    Tlv_Node* first = n->getChildById(1);
    EXPECT_EQ(first->getParent(), cells[0]);
    EXPECT_EQ(first->getPosition(), eng::Vec2(0, 0)) << "an item's own position is not used in a cell";
    EXPECT_TRUE(first->isLaidOut());
}

TEST_F(NodeLists, TouchSelectsTheItemAndRunsItsScriptOneStepLater) {
    Tlv_Node* n = list(5);
    eng::headless::step();
    Tlv_Node* item0 = n->getTlvChildren()[0].get();
    Tlv_Node* item2 = n->getTlvChildren()[2].get();
    // The selected picture is shown from the start, although nothing has been touched.
    EXPECT_EQ(bgOf(item0), "gui/sel.png") << "item 0 starts selected";
    eng::headless::tap({150, 100});  // item 2 spans y 80..120
    EXPECT_EQ(n->getSelIndex(), 2);
    EXPECT_EQ(bgOf(item0), "gui/p120x40.png");
    EXPECT_EQ(bgOf(item2), "gui/sel.png");
    // The tap has already moved the selection and swapped both pictures, but the script waits for
    // the next step.
    EXPECT_EQ(sent(), "");
    eng::headless::step();
    EXPECT_EQ(sent(), "2");
    // A touch on the item that is already selected still runs its script, unlike selecting by
    // index.
    eng::headless::tap({150, 100});  // again: it runs again
    eng::headless::step();
    EXPECT_EQ(sent(), "22");
}

TEST_F(NodeLists, SelectByIndexSkipsTheSelectedItem) {
    Tlv_Node* n = list(3);
    // Item 0 is selected from the start, so this call does nothing and no script is queued.
    n->tableSelectByIndex(0);
    eng::headless::step();
    EXPECT_EQ(sent(), "");
    n->tableSelectByIndex(1);
    eng::headless::step();
    EXPECT_EQ(n->getSelIndex(), 1);
    EXPECT_EQ(sent(), "1");
}

TEST_F(NodeLists, ScriptOfARemovedListDoesNotRun) {
    Tlv_Node* n = list(3);
    eng::headless::step();
    eng::headless::tap({150, 100});
    // The tap has queued the script of item 2, and the list goes before the step that would run
    // it. Without a check at that point, sent() would hold "2".
    n->removeFromParent();
    eng::headless::step();
    EXPECT_EQ(sent(), "");
}

TEST_F(NodeLists, AppendedItemsKeepTheRowsInViewAndTheSelection) {
    struct Case {
        const char* what;
        bool atEnd;
        float before, after;
    };
    // 10 rows of 40 in a 200-point view: the offset runs from -200 (top) to 0 (end).
    const Case cases[] = {
        {"scrolled to the end: the former last rows stay in view", true, 0, -200},
        {"at the top: the first rows stay in view", false, -200, -400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tlv_Node* n = list(10);
        eng::headless::step();
        eng::TableView* t = table(n);
        if (c.atEnd) t->setContentOffset(eng::Vec2(0, 0));
        // Fixes the starting offset, since the expected result is only meaningful relative to it.
        ASSERT_EQ(t->getContentOffset().y, c.before);
        support::WireBytes w;
        // The data for an append is an item count, the item nodes and then a script with its
        // length in front.
        w.i32(5);
        for (int i = 0; i < 5; ++i) w.raw(node(1, id(200 + i) + size(300, 40)));
        w.str32(mark("new"));
        n->addNewListItem(w.str().data(), static_cast<int>(w.str().size()));
        EXPECT_EQ(n->getTlvChildren().size(), 15u);
        EXPECT_EQ(t->getContentOffset().y, c.after);
        EXPECT_EQ(n->getSelIndex(), 0);
        // The script sent along with the items takes the place of the list's own. It is read by
        // its length, not up to a terminating zero.
        EXPECT_EQ(std::string(n->getTlv(), static_cast<size_t>(n->getTlvLen())), mark("new"));
        // Index 10 is the first of the appended items, which must be linked to the list like the
        // original ones.
        EXPECT_EQ(n->getTlvChildren()[10]->getTlvParent(), n);
        n->removeFromParent();
    }
}

TEST_F(NodeLists, AppendReadsOnlyWholeItems) {
    Tlv_Node* n = list(2);
    // The pointer may be null when the list has no script, and a string must not be built from a
    // null pointer.
    const std::string before(n->getTlv() ? n->getTlv() : "", static_cast<size_t>(n->getTlvLen()));
    support::WireBytes w;
    // Three items are announced, but the header of the third claims 50 bytes and only the 5 of
    // "short" follow. The two whole items are kept, so the list grows from 2 to 4.
    w.i32(3).raw(node(1, id(300))).raw(node(1, id(301))).u16(1).i32(50).raw("short");
    n->addNewListItem(w.str().data(), static_cast<int>(w.str().size()));
    EXPECT_EQ(n->getTlvChildren().size(), 4u);
    EXPECT_EQ(std::string(n->getTlv() ? n->getTlv() : "", static_cast<size_t>(n->getTlvLen())), before)
        << "behind a broken item the script is not read";
    // A script longer than what is left is refused too.
    support::WireBytes s;
    // No items, then a script said to be 99 bytes long with only 3 present. The old script must
    // stay.
    s.i32(0).i32(99).raw("abc");
    n->addNewListItem(s.str().data(), static_cast<int>(s.str().size()));
    EXPECT_EQ(std::string(n->getTlv() ? n->getTlv() : "", static_cast<size_t>(n->getTlvLen())), before);
    // Null data of length 0 is accepted and adds nothing.
    n->addNewListItem(nullptr, 0);
    EXPECT_EQ(n->getTlvChildren().size(), 4u);
}

TEST_F(NodeLists, UserDataOfTheSelectedItemOrTheList) {
    Tlv_Node* n = list(3, userData("own"));
    int32_t len = 0;
    n->tableSelectByIndex(2);
    EXPECT_EQ(std::string(n->getUserData(len), 3), "ud2");
    EXPECT_EQ(len, 3);
    // With no item at the index, the data of the list itself is returned instead.
    n->tableSelectByIndex(7);  // no item there
    EXPECT_EQ(std::string(n->getUserData(len), static_cast<size_t>(len)), "own");
    Tlv_Node* plain = show(node(NODE_TYPE_PANEL, size(1, 1)));
    // A node without user data gives null and also resets the length, which still held 3 from the
    // calls before.
    EXPECT_EQ(plain->getUserData(len), nullptr);
    EXPECT_EQ(len, 0);
}

TEST_F(NodeLists, TabLaysOutOnlyTheSelectedPageAndSwitchesOnAPress) {
    Tlv_Node* tab = show(node(NODE_TYPE_TAB, tabSel(1) + buttonHeads() + pages()));
    const auto& p = tab->getTabPages();
    EXPECT_TRUE(p[1]->isLaidOut());
    EXPECT_FALSE(p[0]->isLaidOut());
    EXPECT_FALSE(p[2]->isLaidOut());
    EXPECT_TRUE(p[1]->isVisible());
    EXPECT_FALSE(p[0]->isVisible());
    // The script of the head runs before its page is laid out. Pages 0 and 2 have sent nothing
    // because they are built only once they are selected.
    EXPECT_EQ(sent(), "h1p1");
    eng::headless::step();
    eng::headless::tap({700, 100});
    // The press repeats that order for tab 2: first the head's script, then the layout of its
    // page.
    EXPECT_EQ(sent(), "h1p1h2p2");
    EXPECT_FALSE(p[1]->isVisible());
    EXPECT_TRUE(p[2]->isVisible());
    EXPECT_TRUE(p[2]->isLaidOut());
    EXPECT_EQ(tab->getTabSelIndex(), 2);
    // Out of range: nothing.
    tab->selectTabByIndex(3);
    tab->selectTabByIndex(-1);
    EXPECT_EQ(tab->getTabSelIndex(), 2);
    EXPECT_EQ(sent(), "h1p1h2p2");
}

TEST_F(NodeLists, ListUnderATabSwitchesPagesInsteadOfRunningScripts) {
    support::WireBytes heads;
    // The only head is a list node, and its items take the part of the single buttons.
    heads.u16(TAG_TAB_HEADS).i32(1);
    heads.raw(node(NODE_TYPE_LIST, id(40) + size(300, 120) + grid(300, 40) + items(TAG_LIST_ITEMS, {
        node(1, id(41) + size(300, 40) + script(mark("x"))), node(1, id(42) + size(300, 40) + script(mark("y"))),
        node(1, id(43) + size(300, 40) + script(mark("z")))})));
    Tlv_Node* tab = show(node(NODE_TYPE_TAB, heads.str() + pages()));
    // This flag tells the two kinds of heads apart, and a list below such a tab switches pages on
    // a touch.
    EXPECT_TRUE(tab->getHeadsAreList());
    eng::headless::step();
    eng::headless::tap({150, 60});  // item 1 of the head list: y 40..80
    eng::headless::step();
    EXPECT_EQ(tab->getTabSelIndex(), 1);
    EXPECT_TRUE(tab->getTabPages()[1]->isVisible());
    EXPECT_FALSE(tab->getTabPages()[0]->isVisible());
    // p0 comes from the first layout, which selects tab 0, and p1 from the tap. Neither the item
    // selected at the start nor the tapped one sends its own mark.
    EXPECT_EQ(sent(), "p0p1") << "pages laid out, no item script";
}

TEST_F(NodeLists, PlaceInATabControl) {
    support::WireBytes heads;
    heads.u16(TAG_TAB_HEADS).i32(1);
    heads.raw(node(NODE_TYPE_LIST, id(40) + size(300, 120) + grid(300, 40) +
                                       items(TAG_LIST_ITEMS, {node(1, id(41)), node(1, id(42))})));
    // Neither tab is laid out, so the answers have to come from the node tree alone. Both
    // variables own their trees and must outlive the cases, which hold plain pointers.
    auto listTab = build(node(NODE_TYPE_TAB, heads.str() + pages()));
    auto buttonTab = build(node(NODE_TYPE_TAB, buttonHeads() + pages()));
    struct Case {
        const char* what;
        Tlv_Node* tab;
        int id;
        bool head, page;
        int index;
    };
    // For an item of the head list the index is its place in that list, so 42 gives 1. The list
    // itself is the first and only head and gives 0.
    const Case cases[] = {
        {"a button head", buttonTab.get(), 22, true, false, 1},
        {"an item of the head list", listTab.get(), 42, true, false, 1},
        {"the head list itself", listTab.get(), 40, true, false, 0},
        {"a page", buttonTab.get(), 33, false, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The search reaches below the direct children, as items 41 and 42 are children of the
        // list and not of the tab.
        Tlv_Node* n = c.tab->getChildById(c.id);
        ASSERT_NE(n, nullptr);
        // Starting at -1, which is no valid index, exposes a call that returns true without
        // setting the index.
        int32_t headAt = -1, pageAt = -1;
        EXPECT_EQ(n->isTabHead(headAt), c.head);
        EXPECT_EQ(n->isTabPage(pageAt), c.page);
        // Only the index for the kind of place the node has is compared.
        EXPECT_EQ(c.head ? headAt : pageAt, c.index);
    }
    int32_t at = -1;
    // The tab control is not a head of itself, and here it has no tab above it.
    EXPECT_FALSE(buttonTab->isTabHead(at));
}
