// The node-tree window of script item 24 and the changes by node id (items 25, 32 to 37).
#include <gtest/gtest.h>

#include <vector>

#include "NodeTreeSupport.h"
#include "Tlv/Tlv_layer.h"
#include "Util/VisibleRect.h"
#include "eng/LayerColor.h"
#include "gui/QNHealthBar.h"
#include "gui/QNMenu.h"
#include "gui/RichText.h"

using namespace nodetest;
using tlvtest::item;
using tlvtest::run;
using tlvtest::s32;

namespace {

// Runs script items built as byte strings and checks the node-tree window they leave on the scene.
// The builders nest: the node helpers give the bytes of one node, the functions here wrap those in
// an item with its window id and counts, and run() executes it. Results are read back through the
// window's tag, the node ids and the send buffer, where node scripts leave their marks. Opening
// can run scripts too, so tests that measure a later change empty the buffer in between. List
// scripts and the release of closed windows need a headless step before they show.
std::string concat(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
}
std::string open(const std::string& root) { return item(SVRCTRL_TAG_LAYER, root); }
// The count is taken from the list, so it agrees with the nodes that follow: byId(tag, 1000, {a,
// b}) gives 1000, 2, a, b. Replacing nodes and re-applying attributes share this layout and differ
// in the tag alone.
std::string byId(int tag, int winId, std::initializer_list<std::string> nodes) {
    return item(tag, s32(winId) + s32(static_cast<int>(nodes.size())) + concat(nodes));
}
// Deletion names nodes by bare 32-bit ids, not by node items: remove(1000, {21, 22}) gives 1000,
// 2, 21, 22. The ids are handled in this order, which matters once a deletion runs a script that
// deletes more.
std::string remove(int winId, std::initializer_list<int> ids) {
    std::string v = s32(winId) + s32(static_cast<int>(ids.size()));
    for (int i : ids) v += s32(i);
    return item(SVRCTRL_TAG_DELETE_ITEM, v);
}
// Same layout as byId() but with the father's id between the window id and the count.
std::string add(int winId, int father, std::initializer_list<std::string> nodes) {
    return item(SVRCTRL_TAG_ADD_ITEM, s32(winId) + s32(father) + s32(static_cast<int>(nodes.size())) + concat(nodes));
}

// Adds lookups by window and node id to the running scene of NodeTest, plus ready-made list and
// tab trees whose scripts tell which row or head ran.
class NodeTreeWindow : public NodeTest {
protected:
    void TearDown() override {
        // The root node is global and would outlive the test that set it, while the status tree
        // test starts from having none. It is dropped before the scene is torn down.
        velmora_setRootNode(nullptr);
        NodeTest::TearDown();
    }
    // Null both when no child has the tag and when the child is some other kind of node, so a null
    // result means "no such window".
    Tlv_layer* window(int tag) { return dynamic_cast<Tlv_layer*>(scene->getChildByTag(tag)); }
    // Returns a plain pointer that keeps nothing alive. Look the node up again after a replacement
    // or deletion instead of using the earlier result.
    Tlv_Node* nodeIn(int win, int id) {
        Tlv_layer* w = window(win);
        return w ? w->findNodeById(id) : nullptr;
    }
    // Keeps the list's order, so comparing with an expected vector checks membership and order at
    // once.
    std::vector<int> ids(const Tlv_Node::NodeList& list) {
        std::vector<int> out;
        for (const auto& n : list) out.push_back(n->getId());
        return out;
    }
    // A list (id 10) of n items with ids 100.. whose scripts send "r<i>".
    static std::string list(int n) {
        // Written out by hand because items() takes an initializer_list, which can't be filled
        // with a number of nodes known at run time.
        support::WireBytes w;
        w.u16(TAG_LIST_ITEMS).i32(n);
        for (int i = 0; i < n; ++i)
            w.raw(node(NODE_TYPE_PANEL, id(100 + i) + size(300, 40) + script(mark("r" + std::to_string(i)))));
        // The grid's 300 by 40 equals the size of an item, and the height of 200 is five such
        // rows.
        return node(NODE_TYPE_LIST, id(10) + size(300, 200) + grid(300, 40) + w.str());
    }
    // A tab (id 20) with three button heads (21..23, scripts "h<i>") over three pages (31..33).
    static std::string tab(int selected, const std::string& head0Script = mark("h0")) {
        // Heads and pages belong together by position, not by id: head 22 is index 1 and so is
        // page 32. The deletion test relies on this pairing.
        return node(NODE_TYPE_TAB, id(20) + tabSel(selected) +
                                       items(TAG_TAB_HEADS, {node(NODE_TYPE_BUTTON, id(21) + bg("gui/p60x30.png") + script(head0Script)),
                                                             node(NODE_TYPE_BUTTON, id(22) + bg("gui/p60x30.png") + script(mark("h1"))),
                                                             node(NODE_TYPE_BUTTON, id(23) + bg("gui/p60x30.png") + script(mark("h2")))}) +
                                       items(TAG_TAB_PAGES, {node(1, id(31)), node(1, id(32)), node(1, id(33))}));
    }
    // Empties the buffer through a script item, as a server script would. Call it after opening a
    // window and before the step being measured.
    static void clearSent() { run(item(SVRCTRL_TAG_CLEAR_DATA, "")); }
};

} // namespace

TEST_F(NodeTreeWindow, OpensCentredOverADimmedScreenTaggedWithItsId) {
    // Position, anchor and hidden state are set to values the window must not take over; the
    // checks below expect the centre, the middle anchor and a visible root instead.
    run(open(node(NODE_TYPE_PANEL, id(1010) + size(200, 100) + pos(7, 9) + anchor(0, 0) + visible(0))));
    Tlv_layer* w = window(1010);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getParent(), scene);
    EXPECT_EQ(w->getLocalZOrder(), 0);
    // The dimming layer has to be the first child, ahead of the root. Opacity 128 of 255 is about
    // half.
    auto* dim = dynamic_cast<eng::LayerColor*>(w->getChildren().front());
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->getOpacity(), 128);
    EXPECT_EQ(dim->getColor(), eng::Color3B(0, 0, 0));
    Tlv_Node* root = w->getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getPosition(), VisibleRect::center());
    EXPECT_EQ(root->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_TRUE(root->isVisible()) << "the window never applies its root's shown state";
    EXPECT_TRUE(root->isLaidOut());
    EXPECT_EQ(findTlvLayerById(1010), w);
    // Id 0 asks for the top window that got its id from the client. 1010 came with the value, so
    // it doesn't count.
    EXPECT_EQ(findTlvLayerById(0), nullptr) << "no client popup id";
    run(tlvtest::closeWin(1010));
    run(open(node(NODE_TYPE_PANEL, id(1011) + size(20, 10) + zorder(7))));
    ASSERT_NE(window(1011), nullptr);
    ASSERT_NE(window(1011)->getRoot(), nullptr);
    EXPECT_EQ(window(1011)->getRoot()->getLocalZOrder(), 7) << "the root at its own z order";
}

TEST_F(NodeTreeWindow, RootWithoutIdTakesAPopupIdAndABadItemOpensNothing) {
    struct Case {
        const char* what;
        std::string value;
        int tag;  // 0: no window
    };
    // The short header needs its explicit length of 3, as the bytes contain zeros that would end a
    // C string. The next bad case announces 40 bytes and supplies 2.
    const Case cases[] = {
        {"no id: the next popup id", node(1, size(10, 10)), -10001},
        {"a negative id counts as none", node(1, id(-5)), -10001},
        {"a header cut short", std::string("\x00\x01\x00", 3), 0},
        {"a length past the value", support::WireBytes().u16(1).i32(40).raw("xx").str(), 0},
        {"nothing at all", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(open(c.value));
        if (c.tag) {
            ASSERT_NE(window(c.tag), nullptr);
            // A window with a client-given id is the one that id 0 finds, unlike window 1010 in
            // the test before.
            EXPECT_EQ(findTlvLayerById(0), window(c.tag));
            run(tlvtest::closeWin(c.tag));
        }
        // -10000 is the value with no popup open. Since closing gives the id back, the second case
        // gets -10001 again and not -10002.
        EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
        size_t windows = 0;
        // Adds 1 for a child that is a Tlv_layer and 0 for one that isn't, so other children of
        // the scene don't disturb the count.
        for (eng::Node* n : scene->getChildren()) windows += dynamic_cast<Tlv_layer*>(n) != nullptr;
        EXPECT_EQ(windows, 0u);
    }
    // This popup holds -10001, which pushes the window opened next to -10002.
    addPopup();
    run(open(node(1, size(10, 10))));
    EXPECT_NE(window(-10002), nullptr);
}

TEST_F(NodeTreeWindow, ReplacementKeepsAListsOrderAndMovesAPanelsChildToTheEnd) {
    run(open(node(1, id(1000) + items(TAG_CHILDREN, {list(5), node(1, id(50)), node(1, id(51)), node(1, id(52))}))));
    // One update reaches two kinds of father: 103 is the list's item at index 3, 50 is a plain
    // child of the root panel.
    run(byId(SVRCTRL_TAG_UPDATE_DATA, 1000, {node(1, id(103) + label("new")), node(1, id(50) + label("moved"))}));
    Tlv_Node* l = nodeIn(1000, 10);
    EXPECT_EQ(ids(l->getTlvChildren()), (std::vector<int>{100, 101, 102, 103, 104}));
    EXPECT_STREQ(l->getTlvChildren()[3]->getLabel(), "new");
    EXPECT_EQ(l->getTlvChildren()[3]->getTlvParent(), l);
    Tlv_Node* root = window(1000)->getRoot();
    // The panel held 10, 50, 51, 52. The old 50 is taken out and the new one appended, which gives
    // 10, 51, 52, 50.
    EXPECT_EQ(ids(root->getTlvChildren()), (std::vector<int>{10, 51, 52, 50}));
    EXPECT_STREQ(root->getChildById(50)->getLabel(), "moved");
    EXPECT_EQ(root->getChildById(50)->getParent(), root);
    // The root itself, or an id that matches nothing, is not replaced.
    run(byId(SVRCTRL_TAG_UPDATE_DATA, 1000, {node(1, id(1000) + label("x")), node(1, id(777))}));
    // Compares pointers: the same root object is still in place, so the update addressed to its
    // own id built no new root.
    EXPECT_EQ(window(1000)->getRoot(), root);
}

TEST_F(NodeTreeWindow, ReplacingAShownListItemPutsTheNewOneInItsCell) {
    run(open(node(1, id(1000) + items(TAG_CHILDREN, {list(3)}))));
    // The list places its items in cells during the step; the test needs item 101 to have its cell
    // as parent before it is replaced.
    eng::headless::step();
    Tlv_Node* before = nodeIn(1000, 101);
    eng::Node* cell = before->getParent();
    ASSERT_NE(cell, nullptr);
    // The size is given again because the new node is built from these bytes and inherits nothing
    // from the old one.
    run(byId(SVRCTRL_TAG_UPDATE_DATA, 1000, {node(1, id(101) + size(300, 40) + label("fresh"))}));
    Tlv_Node* after = nodeIn(1000, 101);
    // The old pointer is used for this comparison alone and is not followed after the update.
    ASSERT_NE(after, before);
    EXPECT_EQ(after->getParent(), cell);
    EXPECT_TRUE(after->isLaidOut());
}

TEST_F(NodeTreeWindow, AttributesAreReappliedByIdAndTheNextItemIsStillRead) {
    std::string bar = node(NODE_TYPE_PROGRESS_BAR, id(60) + size(200, 20) + bg("gui/bar_bg.png") +
                                                        bgSel("gui/bar_fill.png") + percent(10) + label("cap"));
    run(open(node(1, id(1000) + items(TAG_CHILDREN, {bar, node(1, id(61) + pos(1, 1))}))));
    // Id 999 matches nothing and sits in the middle on purpose: its bytes must still be consumed,
    // or node 61 behind it would be read from the wrong place.
    run(byId(SVRCTRL_TAG_UPDATE_ATTR, 1000, {node(8, id(60) + label("HP 9")), node(1, id(999) + pos(5, 5)),
                                             node(1, id(61) + pos(30, 40))}));
    Tlv_Node* b = nodeIn(1000, 60);
    auto* widget = dynamic_cast<QNHealthBar*>(b->getChildByTag(Tlv_Node::kTagProgressBar));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getCaption()->getMarkup(), "HP 9");
    EXPECT_EQ(b->getChildByTag(Tlv_Node::kTagLabel), nullptr) << "a bar's caption only";
    EXPECT_EQ(nodeIn(1000, 61)->getPosition(), eng::Vec2(30, 40));
    // Child runs in an update are stepped over.
    run(byId(SVRCTRL_TAG_UPDATE_ATTR, 1000, {node(1, id(61) + items(TAG_CHILDREN, {node(1, id(62))}) + pos(2, 2))}));
    // The child in the update is not created, yet the position written after the child run is
    // applied. That shows the run was skipped by its exact length.
    EXPECT_EQ(nodeIn(1000, 62), nullptr);
    EXPECT_EQ(nodeIn(1000, 61)->getPosition(), eng::Vec2(2, 2));
}

TEST_F(NodeTreeWindow, StatusTreeIsChangedForWindow1091OnceItExists) {
    // Without a tree both updates must come back quietly; there is nothing to check afterwards
    // except that the test goes on.
    run(byId(SVRCTRL_TAG_UPDATE_ATTR, kTlvStatusRootId, {node(1, id(5) + pos(9, 9))}));  // no tree yet
    run(byId(SVRCTRL_TAG_UPDATE_DATA, kTlvStatusRootId, {node(1, id(5))}));
    // The RefPtr from build() ends with this statement, so the test relies on velmora_setRootNode
    // to keep the tree beyond it.
    velmora_setRootNode(build(node(1, id(kTlvStatusRootId) + items(TAG_CHILDREN, {node(1, id(5)), node(1, id(6))}))).get());
    run(byId(SVRCTRL_TAG_UPDATE_ATTR, kTlvStatusRootId, {node(1, id(5) + pos(9, 9))}));
    EXPECT_EQ(g_rootnode->getChildById(5)->getPosition(), eng::Vec2(9, 9));
    run(byId(SVRCTRL_TAG_UPDATE_DATA, kTlvStatusRootId, {node(1, id(5) + label("n"))}));
    // The same rule as for a panel in a window: the replaced child goes to the end, so 5, 6
    // becomes 6, 5.
    EXPECT_EQ(ids(g_rootnode->getTlvChildren()), (std::vector<int>{6, 5}));
    EXPECT_STREQ(g_rootnode->getChildById(5)->getLabel(), "n");
}

TEST_F(NodeTreeWindow, DeletingATabHeadTakesItsPageAndSelectsAgain) {
    struct Case {
        const char* what;
        int selected, head;
        std::vector<int> heads, pages;
        int newSelection;
        std::string ran;  // scripts run by the deletion
    };
    // The selected index stays if a head is still there. Removing index 1 of three leaves 21 and
    // 23, so index 1 is now 23 and "h2" runs. Removing index 2 leaves two heads, index 2 is past
    // the end, and the selection drops to 1, which runs "h1".
    const Case cases[] = {
        {"head 1 of 3 while 1 is selected: the former tab 2 takes its place", 1, 22, {21, 23}, {31, 33}, 1, "h2"},
        {"the last head while it is selected: the selection moves back", 2, 23, {21, 22}, {31, 32}, 1, "h1"},
        {"a page's id: nothing", 0, 32, {21, 22, 23}, {31, 32, 33}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(open(node(1, id(1000) + items(TAG_CHILDREN, {tab(c.selected)}))));
        clearSent();
        run(remove(1000, {c.head}));
        Tlv_Node* t = nodeIn(1000, 20);
        EXPECT_EQ(ids(t->getTabHeads()), c.heads);
        EXPECT_EQ(ids(t->getTabPages()), c.pages);
        EXPECT_EQ(t->getTabSelIndex(), c.newSelection);
        EXPECT_EQ(sent(), c.ran);
        // Tags follow the position, so they must be renumbered after a deletion: head 23 goes from
        // base + 2 to base + 1 when 22 is removed.
        for (size_t k = 0; k < t->getTabHeads().size(); ++k)
            EXPECT_EQ(t->getTabHeads()[k]->getTag(), Tlv_Node::kTagTabHeadBase + static_cast<int>(k));
        EXPECT_TRUE(t->getTabPages()[static_cast<size_t>(c.newSelection)]->isVisible());
        run(tlvtest::closeWin(1000));
    }
}

TEST_F(NodeTreeWindow, DeletingListItemsSelectsTheItemNowThere) {
    struct Case {
        const char* what;
        int selected, removed;
        int newSelection;
        std::string ran;
    };
    // The selection moves to the removed index, or to the last item if that index is gone.
    // Removing index 4 of five leaves 3 as the last, hence "r3". Removing index 0 puts item 101
    // there, hence "r1", although index 2 was selected.
    const Case cases[] = {
        {"the selected last item: the one before it", 4, 104, 3, "r3"},
        {"item 0 while 2 is selected: the new item 0", 2, 100, 0, "r1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        run(open(node(1, id(1000) + items(TAG_CHILDREN, {list(5)}))));
        Tlv_Node* l = nodeIn(1000, 10);
        l->tableSelectByIndex(c.selected);
        // Lets the script of this first selection run now. Otherwise its mark would arrive after
        // the buffer is cleared and be counted as the deletion's.
        eng::headless::step();
        clearSent();
        // The unknown id 999 rides along to show that it removes nothing.
        run(remove(1000, {c.removed, 999}));
        EXPECT_EQ(l->getTlvChildren().size(), 4u);
        EXPECT_EQ(l->getSelIndex(), c.newSelection);
        eng::headless::step();  // the row's script runs one step later
        EXPECT_EQ(sent(), c.ran);
        run(tlvtest::closeWin(1000));
    }
}

TEST_F(NodeTreeWindow, DeletionWhoseScriptsDeleteMoreStaysSound) {
    // Deleting head 0 selects the new head 0, whose script deletes the whole tab and the
    // panel around it; the ids behind it in the same list are gone by then.
    std::string wipe = remove(1000, {20, 70});
    run(open(node(1, id(1000) + items(TAG_CHILDREN, {node(1, id(70) + items(TAG_CHILDREN, {
        node(NODE_TYPE_TAB, id(20) + items(TAG_TAB_HEADS, {
            node(NODE_TYPE_BUTTON, id(21) + bg("gui/p60x30.png")),
            node(NODE_TYPE_BUTTON, id(22) + bg("gui/p60x30.png") + script(wipe + mark("w"))),
        }) + items(TAG_TAB_PAGES, {node(1, id(31)), node(1, id(32))}))}))}))));
    eng::headless::step();  // only the tree holds the nodes from now on
    clearSent();
    run(remove(1000, {21, 22, 31, 20}));
    // The mark stands behind the deletion in the script, so "w" shows that the script ran to its
    // end after its own head was deleted, and that it ran once.
    EXPECT_EQ(sent(), "w");
    EXPECT_EQ(nodeIn(1000, 20), nullptr);
    EXPECT_EQ(nodeIn(1000, 70), nullptr);
    run(tlvtest::closeWin(1000));
    eng::headless::step();
    // The table has no entry for a class without living objects, so a count of 0 means that no
    // node is left. The step above lets pending releases happen first.
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(Tlv_Node).name()), 0u);
}

TEST_F(NodeTreeWindow, AddedNodesGoUnderTheirFatherAndHiddenOnesWait) {
    run(open(node(1, id(1000) + items(TAG_CHILDREN, {node(1, id(20))}))));
    // Two equal nodes except for the hidden state: 41 is laid out when added, 42 joins the tree at
    // its place but gets no layout.
    run(add(1000, 20, {node(1, id(41) + bg("gui/p120x40.png")), node(1, id(42) + visible(0) + bg("gui/p120x40.png"))}));
    Tlv_Node* father = nodeIn(1000, 20);
    EXPECT_EQ(ids(father->getTlvChildren()), (std::vector<int>{41, 42}));
    Tlv_Node* hidden = nodeIn(1000, 42);
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(hidden->isLaidOut());
    EXPECT_TRUE(nodeIn(1000, 41)->isLaidOut());
    // Changing the attribute turns on visibility and nothing more, so the node is visible while
    // its background picture has not been made.
    run(byId(SVRCTRL_TAG_UPDATE_ATTR, 1000, {node(1, id(42) + visible(1))}));
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_EQ(hidden->getChildByTag(Tlv_Node::kTagBackground), nullptr) << "showing does not lay out";
    // An unknown father takes nothing.
    run(add(1000, 99, {node(1, id(43))}));
    EXPECT_EQ(nodeIn(1000, 43), nullptr);
}

TEST_F(NodeTreeWindow, EditTextUserDataAndListItemsReachTheScript) {
    run(open(node(1, id(1000) + items(TAG_CHILDREN, {
        node(NODE_TYPE_EDIT, id(30) + size(200, 36) + label("typed")),
        node(NODE_TYPE_LIST, id(10) + size(300, 200) + grid(300, 40) + items(TAG_LIST_ITEMS, {
            node(1, id(100) + userData("abcd")), node(1, id(101))})),
        node(1, id(40))}))));
    clearSent();
    run(item(SVRCTRL_TAG_SENDTEXT_BYID, s32(1000) + s32(30)));
    // Edit text goes out with a 16-bit length, here 5, in front. The prefix needs its own length
    // of 2 because it starts with a zero byte.
    EXPECT_EQ(sent(), std::string("\x00\x05", 2) + "typed");
    clearSent();
    run(item(SVRCTRL_TAG_SENDTEXT_BYID, s32(1000) + s32(40)));  // not an edit node
    EXPECT_EQ(sent(), "");
    run(item(SVRCTRL_TAG_SENDUSERDATA_BYID, s32(1000) + s32(10)));
    // User data goes out without a length, and item 101, which has none, adds nothing. No clearing
    // is needed, as the request before sent nothing.
    EXPECT_EQ(sent(), "abcd");
    run(item(SVRCTRL_TAG_ADD_LISTITEM, s32(1000) + s32(10) + s32(1) + node(1, id(102)) + s32(0)));
    EXPECT_EQ(ids(nodeIn(1000, 10)->getTlvChildren()), (std::vector<int>{100, 101, 102}));
    run(item(SVRCTRL_TAG_ADD_LISTITEM, s32(1000) + s32(40) + s32(1) + node(1, id(103)) + s32(0)));  // not a list
    EXPECT_EQ(nodeIn(1000, 103), nullptr);
}

TEST_F(NodeTreeWindow, ClosedWindowLeavesNothingAlive) {
    run(open(node(1, id(1000) + items(TAG_CHILDREN, {list(4), tab(0), node(NODE_TYPE_EDIT, id(30) + size(50, 30))}))));
    eng::headless::step();
    // The tree has 14 nodes: the root, the list with 4 items, the tab with 3 heads and 3 pages,
    // and the edit node. The check makes sure that there is something to release.
    EXPECT_GT(eng::Ref::liveByClass()[typeid(Tlv_Node).name()], 10u);
    // A running total over the whole process, so it is compared with its value from before and not
    // with 0.
    const int over = eng::Ref::overReleases();
    run(tlvtest::closeWin(1000));
    eng::headless::step();
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(Tlv_Node).name()), 0u);
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(Tlv_layer).name()), 0u);
    EXPECT_EQ(eng::Ref::overReleases(), over);
}

TEST_F(NodeTreeWindow, SoakOfWindowsAndMenusLeavesThePopupStackAndMemoryAsTheyWere) {
    const int over = eng::Ref::overReleases();
    for (int i = 0; i < 1000; ++i) {
        // The root has no id, so each round takes a popup id. The percentage runs from 0 to 119
        // and so also covers values above 100.
        run(open(node(1, items(TAG_CHILDREN, {list(3), node(NODE_TYPE_PROGRESS_BAR, size(50, 10) + percent(i % 120))}))));
        if (QNMenu* m = QNMenu::create(eng::Vec2(100, 100), eng::Size(100, 80), 40)) {
            m->addItem("a", 1);
            scene->addChild(m, 1, 100);
        }
        eng::headless::step();
        // Id 0 closes the top popup, which is the window of this round.
        run(tlvtest::closeWin(0));
        QNMenu::close();
        // In the other rounds, what was just closed waits for the next round's step, so both
        // timings of the release are covered.
        if (i % 50 == 0) eng::headless::step();
    }
    eng::headless::step();
    // Had one of the 1000 rounds kept its popup id, this value would be lower.
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
    EXPECT_EQ(QNMenu::_curMenu, nullptr);
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(Tlv_Node).name()), 0u);
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(QNMenu).name()), 0u);
    EXPECT_EQ(eng::Ref::overReleases(), over);
}
