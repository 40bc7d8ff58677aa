// The list window of item 7 type 2: its panel, rows, scripts and the item a builder makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_closeWin.h"
#include "Tlv/Tlv_list.h"
#include "Tlv/Tlv_sendData.h"
#include "TlvWindowTestSupport.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

using namespace tlvtest;

namespace {

// Packs a list window's fields and rows into item 7, whose leading 2 selects the list type. Tests
// run the item, find the table by its tag and tap rows; a tap schedules the row's script followed
// by the window's OK script, and the next step runs both. The letters those scripts append to the
// send buffer show what ran and in which order. The last tests build the same item from a Tlv_list
// object instead, which packs its fields and opens a separate window from them.
struct ListValue {
    int id = 0, width = 0, height = 0;
    std::string ok, cancel, title, text, okScript, cancelScript;
    std::vector<Entry> rows;
    int count = -1;  // the count byte; -1: the number of rows
    std::string bytes() const {
        // The count is a single byte right before the rows; setting it by hand lets it disagree
        // with them.
        return s32(id) + s32(width) + s32(height) + str16(ok) + str16(cancel) + str16(title) + str16(text) +
               str32(okScript) + str32(cancelScript) + static_cast<char>(count < 0 ? rows.size() : count) + entries(rows);
    }
    std::string script() const { return item(7, "\x02" + bytes()); }
};

class ListWindow : public WindowTest {
protected:
    Tlv_list* open(const ListValue& v) {
        size_t before = scene->getChildrenCount();
        run(v.script());
        // Exactly one new child is expected; otherwise the last child would be some other node.
        if (scene->getChildrenCount() != before + 1) return nullptr;
        return dynamic_cast<Tlv_list*>(scene->getChildren().back());
    }
    static eng::TableView* tableOf(Tlv_list* l) {
        return dynamic_cast<eng::TableView*>(l->getChildByTag(TlvItemWindow::kTableTag));
    }
    static std::string markup(int fontSize, const std::string& text) {
        int n = 0;
        char* m = RichText::wrapFontSize(text.data(), static_cast<int>(text.size()), fontSize, &n);
        // Copies by the returned length and then frees the buffer, which the caller owns.
        std::string s(m, static_cast<size_t>(n));
        std::free(m);
        return s;
    }
};

TEST_F(ListWindow, PanelIsFixedAndCentredWhateverTheValueSays) {
    struct Case {
        float visibleHeight;
        eng::Rect frame, table;
        eng::Vec2 bar, title;
    };
    // The panel is a quarter of the 960 width and six tenths of the visible height, centred: for
    // 540 it is 240 by 324 at (360, 108). The table lies 10 inside each edge. The bar and the
    // title sit 5 and 10 above the panel's top, which is 432 there and 480 for a height of 600.
    const Case cases[] = {
        {540, {360, 108, 240, 324}, {370, 118, 220, 304}, {480, 437}, {480, 442}},
        {600, {360, 120, 240, 360}, {370, 130, 220, 340}, {480, 485}, {480, 490}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visibleHeight);
        visibleHeight(c.visibleHeight);
        ListValue v;
        // This size differs from the panel on purpose: the window must ignore it.
        v.width = 600;
        v.height = 50;
        v.title = "任务";
        v.rows = {{1, "a", ""}};
        Tlv_list* l = open(v);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getFrame(), c.frame);
        auto frames = slicesOf(l, "gui/frame_9.png");
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(placed(frames[0]), c.frame);
        eng::TableView* table = tableOf(l);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(placed(table), c.table);
        EXPECT_EQ(table->getDirection(), eng::ScrollView::Direction::Vertical);
        auto bars = slicesOf(l, "gui/title_small.png");
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_EQ(bars[0]->getPosition(), c.bar);
        EXPECT_EQ(bars[0]->getContentSize(), eng::Size(270, 32)) << "270 wide, the picture's own height";
        auto labels = childrenOf<QNLableTTF>(l);
        ASSERT_EQ(labels.size(), 1u);
        EXPECT_EQ(labels[0]->getString(), "任务");
        EXPECT_EQ(labels[0]->getPosition(), c.title);
        EXPECT_EQ(labels[0]->getFontSize(), 20.0f);
        l->removeFromParent();
    }
}

TEST_F(ListWindow, EmptyTitleKeepsTheBarWithoutALabel) {
    Tlv_list* l = open(ListValue{});
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(slicesOf(l, "gui/title_small.png").size(), 1u);
    EXPECT_TRUE(childrenOf<QNLableTTF>(l).empty());
}

TEST_F(ListWindow, WindowIdComesFromTheValueOrThePopupStack) {
    struct Case {
        const char* what;
        int valueId, tag, topAfterClose;
    };
    // A positive id is used as it stands and takes nothing from the popup stack, so the top id is
    // -10000 before and after. Zero and negative ids get the next popup id; the -7 row shows this
    // best, since -10001 happens to equal the id it would be given.
    const Case cases[] = {
        {"0 takes the next popup id", 0, -10001, -10000},
        {"a server id is the tag and leaves the stack", 1005, 1005, -10000},
        {"a negative id takes a popup id too", -10001, -10001, -10000},
        {"so does any other negative one", -7, -10001, -10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListValue v;
        v.id = c.valueId;
        Tlv_list* l = open(v);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getTag(), c.tag);
        run(closeWin(c.tag));
        EXPECT_EQ(l->getParent(), nullptr);
        EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), c.topAfterClose);
    }
}

TEST_F(ListWindow, CellHeightIsTheTallestTextPlusTenAtLeastFifty) {
    const std::string tall = markup(48, "a");
    RichText* probe = RichText::create(tall.data(), static_cast<int>(tall.size()));
    // Confirms the assumed text height first, so that a change in font layout fails here and not
    // in the cell sizes below.
    probe->setWidth(240);
    ASSERT_EQ(probe->getHeight(), 60) << "the fixture text must lay out 60 high";
    struct Case {
        const char* what;
        std::vector<Entry> rows;
        int cell;
    };
    // The cell height is the larger of 50 and the tallest text plus 10. Two lines are 50 high and
    // give 60, the 60-high text gives 70, and the short rows beside it grow as well, because the
    // table uses one size for all of them.
    const Case cases[] = {
        {"one line", {{1, "a", ""}, {2, "b", ""}}, 50},
        {"two lines: 50 high", {{1, "a", ""}, {2, "a\nb", ""}}, 60},
        {"a 60-high text sets every row", {{1, "a", ""}, {2, tall, ""}, {3, "c", ""}}, 70},
        {"no texts at all", {{1, "", ""}, {2, "", ""}}, 50},
        {"no rows", {}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListValue v;
        v.rows = c.rows;
        Tlv_list* l = open(v);
        ASSERT_NE(l, nullptr);
        eng::TableView* table = tableOf(l);
        EXPECT_EQ(l->cellSize(table), eng::Size(220, static_cast<float>(c.cell)));
        for (eng::TableViewCell* cell : table->liveCells()) {
            auto* bg = dynamic_cast<eng::Scale9Sprite*>(cell->getChildByTag(Tlv_list::kCellBackgroundTag));
            ASSERT_NE(bg, nullptr);
            EXPECT_EQ(placed(bg), eng::Rect(0, 0, 220, static_cast<float>(c.cell)));
            // Compares the last 16 characters, the length of the expected name, because the path
            // before them may differ.
            EXPECT_EQ(picture(bg).substr(picture(bg).size() - 16), "gui/btn_item.png");
            auto* text = dynamic_cast<RichText*>(cell->getChildByTag(Tlv_list::kCellTextTag));
            ASSERT_NE(text, nullptr);
            // The 220-wide cell leaves a margin of 10 on both sides.
            EXPECT_EQ(text->getWidth(), 200);
            EXPECT_EQ(text->getPosition(), eng::Vec2(10, static_cast<float>(c.cell) / 2));
            // Cells are looked up by their index, as the order of the live cells need not be the
            // row order.
            EXPECT_EQ(text->getMarkup(), c.rows[static_cast<size_t>(cell->getIdx())].text);
        }
        l->removeFromParent();
    }
}

TEST_F(ListWindow, RecycledRowsShowTheirOwnTextOrNone) {
    ListValue v;
    // Every third row has no text, so a cell that scrolls out and is reused passes between rows
    // with and without one. An old text left in it would show up as a mismatch.
    for (int i = 0; i < 40; ++i) v.rows.push_back({i, i % 3 == 0 ? "" : "row" + std::to_string(i), ""});
    Tlv_list* l = open(v);
    ASSERT_NE(l, nullptr);
    settle();
    eng::TableView* table = tableOf(l);
    eng::Vec2 top = middleOf(table) + eng::Vec2(0, 100);
    for (int k = 0; k < 6; ++k) {
        // Subtracting a negative y moves the finger up by 250, which scrolls toward later rows;
        // the 30 frames let the table come to rest.
        eng::headless::drag(top, top - eng::Vec2(0, -250), 6);
        eng::headless::stepFrames(30);
        for (eng::TableViewCell* cell : table->liveCells()) {
            auto* text = dynamic_cast<RichText*>(cell->getChildByTag(Tlv_list::kCellTextTag));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->getMarkup(), v.rows[static_cast<size_t>(cell->getIdx())].text) << "row " << cell->getIdx();
        }
    }
    // Without this check the test would also pass on a table that did not move and so reused no
    // cell.
    EXPECT_GT(table->liveCells().front()->getIdx(), 5) << "the drags scrolled the table";
}

TEST_F(ListWindow, TouchedRowRunsItsScriptThenTheOkScriptOneStepLater) {
    ListValue v;
    v.okScript = addData("K");
    v.rows = {{1, "a", addData("A")}, {2, "b", ""}, {3, "c", addData("C")}};
    Tlv_list* l = open(v);
    ASSERT_NE(l, nullptr);
    settle();
    eng::TableView* table = tableOf(l);

    struct Step {
        long row;
        std::string sentAfter;
    };
    // Each tap adds the row's letter and then K. Row 1 has no script and adds just K, which turns
    // "AKAK" into "AKAKK". Tapping row 0 twice shows that a row already selected runs again.
    const Step steps[] = {{0, "AK"}, {0, "AKAK"}, {1, "AKAKK"}, {2, "AKAKKCK"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.row);
        std::string before = sendBuffer();
        tapRow(table, s.row);
        EXPECT_EQ(sendBuffer(), before) << "nothing runs during the touch";
        eng::headless::step();
        EXPECT_EQ(sendBuffer(), s.sentAfter);
        EXPECT_EQ(l->getSelectedIndex(), s.row);
        EXPECT_EQ(l->getParent(), scene) << "the window stays";
    }
}

TEST_F(ListWindow, RowScriptClosingTheWindowStillRunsTheOkScript) {
    ListValue v;
    v.id = 1010;
    // Sending empties the buffer. Had the OK script been lost with the window, the row's "A" would
    // still be there.
    v.okScript = addData("K") + sendData(0x1301);
    // The row's script removes the window that holds both scripts, so the pending run can't depend
    // on the window staying in the scene.
    v.rows = {{1, "a", closeWin(1010) + addData("A")}};
    Tlv_list* l = open(v);
    ASSERT_NE(l, nullptr);
    settle();
    tapRow(tableOf(l), 0);
    eng::headless::step();
    EXPECT_EQ(scene->getChildByTag(1010), nullptr);
    EXPECT_EQ(sendBuffer(), "") << "the OK script sent A and K";
    eng::headless::stepFrames(3);
}

TEST_F(ListWindow, TouchesOffTheRowsRunNothing) {
    ListValue v;
    v.okScript = addData("K");
    v.rows = {{1, "a", addData("A")}};
    struct Case {
        const char* what;
        eng::Vec2 at;
        bool closes;
    };
    // The panel spans x 360 to 600 and y 108 to 432. The point at x 365 is in the 10-pixel margin
    // before the table. The one at y 130 is in the table, but its single 50-high row lies at the
    // top, from 372 to 422.
    const Case cases[] = {
        {"below the panel", {480, 50}, true},
        {"left of the panel", {300, 270}, true},
        {"inside the panel, off the table", {365, 270}, false},
        {"inside the table, below the rows", {480, 130}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds a reference so that the parent can still be read after a tap has closed the
        // window.
        eng::RefPtr<Tlv_list> l(open(v));
        ASSERT_TRUE(l.get());
        settle();
        eng::headless::tap(c.at);
        // Scripts run a step after their touch, so the buffer is read once they would have had the
        // time.
        eng::headless::stepFrames(2);
        EXPECT_EQ(l->getParent() == nullptr, c.closes);
        EXPECT_EQ(sendBuffer(), "");
        if (l->getParent()) l->removeFromParent();
    }
}

TEST_F(ListWindow, ValueEndingEarlyOpensWithTheWholeRowsReadBefore) {
    ListValue v;
    v.title = "t";
    v.rows = {{1, "a", addData("A")}, {2, "b", addData("B")}};
    std::string s = v.bytes();
    struct Case {
        const char* what;
        size_t cut;
        size_t rows;
        bool title;
    };
    // The third cut keeps 17 bytes: three integers, the two empty captions' lengths and one byte
    // of the title's length. A row whose script is cut short is left out altogether, even though
    // its id and text are complete.
    const Case cases[] = {
        {"inside the second row's script", s.size() - 2, 1, true},
        {"right after the count byte", s.size() - entries(v.rows).size(), 0, true},
        {"inside the title", 4 * 3 + 2 + 2 + 1, 0, false},
        {"count larger than the rows", s.size(), 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string value = s.substr(0, c.cut);
        // Overwrites the count byte, which stands just before the rows, with 5 while two rows
        // follow; reading stops at the end of the value.
        if (c.cut == s.size()) value[value.size() - entries(v.rows).size() - 1] = 5;
        size_t before = scene->getChildrenCount();
        run(item(7, "\x02" + value));
        ASSERT_EQ(scene->getChildrenCount(), before + 1);
        auto* l = dynamic_cast<Tlv_list*>(scene->getChildren().back());
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getItems().size(), c.rows);
        EXPECT_EQ(childrenOf<QNLableTTF>(l).size(), c.title ? 1u : 0u);
        l->removeFromParent();
    }
}

TEST_F(ListWindow, BuilderItemHoldsEveryFieldAndItsLength) {
    auto* b = new Tlv_list();  // autoreleased
    b->setTitle(getStringCopy("a"));
    // The scripts are raw bytes without a terminator, so the builder has to go by the lengths
    // passed along with them.
    char* ok = static_cast<char*>(VELMORA_MALLOC(10));
    std::memcpy(ok, "0123456789", 10);
    b->setOkScript(ok, 10);
    char* script = static_cast<char*>(VELMORA_MALLOC(12));
    std::memcpy(script, "abcdefghijkl", 12);
    b->addItem(9, getStringCopy("xyz"), script, 12);
    // The empty item takes 36 bytes: 6 for the header, 1 for the type, 12 for three integers, 8
    // for four text lengths, 8 for two script lengths and 1 for the count. The title adds 1, the
    // OK script 10 and the row 4 + 2 + 3 + 4 + 12 = 25, which makes 72.
    ASSERT_EQ(b->getTlvDatalen(), 72);
    char* bytes = b->getTlvData();
    ASSERT_NE(bytes, nullptr);
    std::string expect = u16(7) + s32(66) + "\x02" + s32(0) + s32(0) + s32(0) + u16(0) + u16(0) + str16("a") + u16(0) +
                         str32("0123456789") + s32(0) + "\x01" + s32(9) + str16("xyz") + str32("abcdefghijkl");
    EXPECT_EQ(std::string(bytes, 72), expect);
    VELMORA_FREE(bytes);

    b->run();
    auto* shown = dynamic_cast<Tlv_list*>(scene->getChildren().back());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown, b);
    EXPECT_EQ(shown->getTag(), -10001);
    ASSERT_EQ(shown->getItems().size(), 1u);
    EXPECT_STREQ(shown->getItems()[0]->text, "xyz");
    EXPECT_EQ(b->getParent(), nullptr) << "a builder is never shown";
}

TEST_F(ListWindow, BuilderRefusesWhatItsCountsCannotSay) {
    struct Case {
        const char* what;
        int rows;
        int textBytes;
    };
    // The count byte ends at 255. In the second case 36 fixed bytes, 10 for the row's id and
    // lengths, and 65,490 of text make 65,536, one more than an item may have.
    const Case cases[] = {
        {"256 entries", 256, 1},
        {"an item of 64 KiB", 1, 0xFFFF - 36 - 10 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* b = new Tlv_list();
        for (int i = 0; i < c.rows; ++i) b->addItem(i, getStringCopy(std::string(static_cast<size_t>(c.textBytes), 'x').c_str()), nullptr, 0);
        EXPECT_EQ(b->getTlvDatalen(), -1);
        EXPECT_EQ(b->getTlvData(), nullptr);
        b->run();
        EXPECT_EQ(scene->getChildrenCount(), 0u);
    }
    auto* fits = new Tlv_list();
    // The largest count that fits, at 11 bytes a row: 4 for the id, 2 + 1 for the text and 4 for
    // the empty script's length.
    for (int i = 0; i < 255; ++i) fits->addItem(i, getStringCopy("x"), nullptr, 0);
    EXPECT_EQ(fits->getTlvDatalen(), 36 + 255 * 11);
    fits->run();
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(ListWindow, NpcChooserBuiltWithThePackerSendsThePickedNpc) {
    // The map scene's chooser for several NPCs under one touch.
    auto* b = new Tlv_list();
    b->setTitle(getStringCopy("请选择NPC"));
    b->setOkCaption(getStringCopy("确定"));
    b->setCancelCaption(getStringCopy("取消"));
    b->setWidth(960 / 3);
    b->setHeight(540 / 2);
    for (int npc : {501, 502}) {
        TlvPacker p;
        // Each row's script starts by clearing the buffer, so picking again doesn't add to an
        // earlier pick.
        p.addTlv(new Tlv_clearData());
        p.addTlv(new Tlv_addData(77, 4));
        p.addTlv(new Tlv_addData(npc, 4));
        b->addItem(npc, getStringCopy(npc == 501 ? "老人" : "商人"), p.getTlvData(), p.getTlvDatalen());
    }
    TlvPacker ok;
    ok.addTlv(new Tlv_addData(0xAB, 1));
    // Without an id this closes the top popup, so the chooser must be on top when a row is picked.
    ok.addTlv(new Tlv_closeWin());
    b->setOkScript(ok.getTlvData(), ok.getTlvDatalen());
    b->run();
    eng::RefPtr<Tlv_list> l(dynamic_cast<Tlv_list*>(scene->getChildren().back()));
    ASSERT_TRUE(l.get());
    settle();
    tapRow(dynamic_cast<eng::TableView*>(l->getChildByTag(100)), 1);
    eng::headless::step();
    // Row 1 is NPC 502: its script writes 77 and 502 as 4-byte integers, then the OK script adds
    // its single byte.
    EXPECT_EQ(sendBuffer(), s32(77) + s32(502) + "\xAB");
    eng::headless::step();
    EXPECT_EQ(l->getParent(), nullptr) << "the OK script closed the top window";
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
}

} // namespace
