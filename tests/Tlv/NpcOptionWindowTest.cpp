// The NPC option window of item 39: its panel, head, texts, options and scripts.
#include <gtest/gtest.h>

#include "Tlv/Tlv_Npclist.h"
#include "TlvWindowTestSupport.h"
#include "eng/Sprite.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

using namespace tlvtest;

namespace {

// Opens NPC option windows from the bytes of script item 39 and checks their layout, their scripts
// and how they close. NpcValue supplies a valid value that a test alters in a field or two; open()
// runs it as a script and hands back the new window. Tests then find its parts by tag, name or
// picture and touch them in world coordinates. A tapped option runs its scripts on the next
// headless step, so the send buffer is read after stepping. The last test goes the other way and
// builds the item from a window object.
struct NpcValue {
    // Id 0 lets the window take the next popup id. Width and height are carried in the value but
    // don't affect the layout.
    int id = 0, width = 100, height = 100;
    std::string first = "greetings", second = "what now?", okScript, head = "npc1";
    std::vector<Entry> rows = {{1, "buy", ""}, {2, "leave", ""}};
    std::string bytes() const {
        // This order is the wire format. The two texts and the head name have 16-bit lengths, the
        // ok script a 32-bit one, and the number of options is a single byte, so rows must stay at
        // 255 or fewer.
        return s32(id) + s32(width) + s32(height) + str16(first) + str16(second) + str32(okScript) + str16(head) +
               static_cast<char>(rows.size()) + entries(rows);
    }
    std::string script() const { return item(39, bytes()); }
};

class NpcOptionWindow : public WindowTest {
protected:
    // Returns null unless the script added exactly one child to the scene, so a window left from
    // an earlier call can't be mistaken for the new one.
    Tlv_Npclist* open(const NpcValue& v) {
        size_t before = scene->getChildrenCount();
        run(v.script());
        return scene->getChildrenCount() == before + 1 ? newest<Tlv_Npclist>(scene) : nullptr;
    }
    static eng::TableView* tableOf(Tlv_Npclist* w) {
        return dynamic_cast<eng::TableView*>(w->getChildByTag(TlvItemWindow::kTableTag));
    }
    // The halves are recognised by their picture and come in child order; the layout test takes
    // the first as the left one.
    static std::vector<eng::Sprite*> halves(Tlv_Npclist* w) {
        std::vector<eng::Sprite*> out;
        // A sprite may have no texture, so that is checked before its path is read.
        for (eng::Sprite* s : childrenOf<eng::Sprite>(w))
            if (s->getTexture() && s->getTexture()->getPath().ends_with("gui/frame_3.png")) out.push_back(s);
        return out;
    }
};

TEST_F(NpcOptionWindow, LayoutAtTheVisibleSizeWhateverTheValueSays) {
    Tlv_Npclist* w = open(NpcValue{});
    ASSERT_NE(w, nullptr);
    // The value asked for 100 by 100, yet the frame is 640 by 225. Its middle is at 160 + 640 / 2
    // = 480, the centre line for the parts below.
    EXPECT_EQ(w->getFrame(), eng::Rect(160, 158, 640, 225));
    auto hs = halves(w);
    // One picture is used twice. Both sprites sit at the same point; the anchors 1 and 0 put them
    // to the left and right of it, and the right one is mirrored.
    ASSERT_EQ(hs.size(), 2u);
    EXPECT_EQ(hs[0]->getPosition(), eng::Vec2(480, 270));
    EXPECT_EQ(hs[0]->getAnchorPoint(), eng::Vec2(1, 0.5f));
    EXPECT_FALSE(hs[0]->isFlippedX());
    EXPECT_EQ(hs[1]->getPosition(), eng::Vec2(480, 270));
    EXPECT_EQ(hs[1]->getAnchorPoint(), eng::Vec2(0, 0.5f));
    EXPECT_TRUE(hs[1]->isFlippedX());
    EXPECT_EQ(placed(hs[0]).origin.x + placed(hs[0]).size.width, 480.0f) << "the halves meet on the centre line";
    auto* head = dynamic_cast<eng::Sprite*>(w->getChildByTag(Tlv_Npclist::kHeadTag));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->getPosition(), eng::Vec2(210, 320));
    EXPECT_EQ(head->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    auto* first = dynamic_cast<QNRichTextScrollView*>(named(w, "first"));
    auto* second = dynamic_cast<QNRichTextScrollView*>(named(w, "second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both texts and the table are centred on 480: 330 + 300 / 2, 305 + 350 / 2 and 345 + 270 / 2.
    EXPECT_EQ(placed(first), eng::Rect(330, 350, 300, 40));
    EXPECT_EQ(first->getRichText()->getMarkup(), "greetings");
    EXPECT_EQ(placed(second), eng::Rect(305, 305, 350, 50));
    EXPECT_EQ(second->getRichText()->getMarkup(), "what now?");
    eng::TableView* table = tableOf(w);
    ASSERT_NE(table, nullptr);
    // The height of 140 is four rows of 35.
    EXPECT_EQ(placed(table), eng::Rect(345, 168, 270, 140));
    EXPECT_EQ(w->getTag(), -10001);
    // Tags and z orders as the server's scripts and the drawing order expect them.
    EXPECT_EQ(w->getChildByTag(1001), head) << "the head's tag";
    // Plain numbers beside the named constants, so that changing a constant fails here; scripts
    // from the server know the numbers.
    EXPECT_EQ(w->getChildByTag(100), table) << "the table's tag";
    const struct {
        const char* what;
        eng::Node* node;
        int z;
    } zs[] = {{"window on the scene", w, 0}, {"head", head, 0},   {"first text", first, 0},
              {"second text", second, 0},  {"table", table, 0}, {"left half", hs[0], 0},
              {"right half", hs[1], 0}};
    for (const auto& z : zs) EXPECT_EQ(z.node->getLocalZOrder(), z.z) << z.what;
}

TEST_F(NpcOptionWindow, EmptyTextsAndHeadLeaveOnlyTheFrameAndTheTable) {
    struct Case {
        const char* what;
        std::string head;
    };
    // Each of these names must lead to the same result: the window opens without a head.
    for (const Case& c : {Case{"no head", ""}, Case{"a missing picture", "nobody"}, Case{"a refused name", "../npc1"},
                          Case{"an absolute name", "/etc/npc1"}}) {
        SCOPED_TRACE(c.what);
        NpcValue v;
        v.first = v.second = "";
        v.head = c.head;
        Tlv_Npclist* w = open(v);
        ASSERT_NE(w, nullptr);
        // The two halves and the table. An empty text creates no view at all, not an empty one.
        EXPECT_EQ(w->getChildrenCount(), 3u);
        EXPECT_EQ(halves(w).size(), 2u);
        EXPECT_NE(tableOf(w), nullptr);
        // Takes the window away so that the cases don't pile up on the scene.
        w->removeFromParent();
    }
}

TEST_F(NpcOptionWindow, OneByteTextsAndHeadNameAreShown) {
    // One byte is the shortest value that isn't empty, the other side of the limit tested above.
    NpcValue v;
    v.first = "a";
    v.second = "b";
    v.head = "n";
    Tlv_Npclist* w = open(v);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(w->getChildByTag(1001), nullptr) << "head";
    auto* first = dynamic_cast<QNRichTextScrollView*>(named(w, "first"));
    auto* second = dynamic_cast<QNRichTextScrollView*>(named(w, "second"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getRichText()->getMarkup(), "a");
    EXPECT_EQ(second->getRichText()->getMarkup(), "b");
}

TEST_F(NpcOptionWindow, CellsHoldDividerHiddenMarkAndText) {
    Tlv_Npclist* w = open(NpcValue{});
    ASSERT_NE(w, nullptr);
    eng::TableView* table = tableOf(w);
    EXPECT_EQ(w->cellSize(table), eng::Size(270, 35));
    auto cells = table->liveCells();
    ASSERT_EQ(cells.size(), 2u);
    // The row is identified by its index and not by its place among the live cells.
    for (eng::TableViewCell* cell : cells) {
        SCOPED_TRACE(cell->getIdx());
        eng::Node* divider = cell->getChildByTag(Tlv_Npclist::kDividerTag);
        ASSERT_NE(divider, nullptr);
        EXPECT_TRUE(picture(divider).ends_with("gui/bg_div.png"));
        EXPECT_EQ(placed(divider), eng::Rect(0, 0, 270, 2)) << "the cell's width, the picture's height";
        eng::Node* mark = cell->getChildByTag(Tlv_Npclist::kMarkTag);
        ASSERT_NE(mark, nullptr);
        EXPECT_TRUE(picture(mark).ends_with("gui/listitem_sel.png"));
        EXPECT_EQ(placed(mark), eng::Rect(0, 0, 270, 35));
        EXPECT_FALSE(mark->isVisible());
        auto* text = dynamic_cast<RichText*>(cell->getChildByTag(Tlv_Npclist::kTextTag));
        ASSERT_NE(text, nullptr);
        // 250 centred in a cell of 270 leaves 10 on both sides; the position is the middle of the
        // cell, 270 / 2 and 35 / 2.
        EXPECT_EQ(text->getWidth(), 250);
        EXPECT_EQ(text->getPosition(), eng::Vec2(135, 17.5f));
        EXPECT_EQ(text->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(text->getMarkup(), cell->getIdx() == 0 ? "buy" : "leave");
        // Tags 102, 100 and 101; the divider and the mark under the text.
        EXPECT_EQ(cell->getChildByTag(102), divider);
        EXPECT_EQ(cell->getChildByTag(100), mark);
        EXPECT_EQ(cell->getChildByTag(101), text);
        EXPECT_EQ(divider->getLocalZOrder(), 0);
        EXPECT_EQ(mark->getLocalZOrder(), 0);
        // The text is one above the divider and the mark, so the mark shown under a finger doesn't
        // cover it.
        EXPECT_EQ(text->getLocalZOrder(), 1);
    }
}

TEST_F(NpcOptionWindow, RecycledRowsShowTheirOwnTextOrNone) {
    NpcValue v;
    v.rows.clear();
    // Every third row is empty. A reused cell must therefore also lose its former text, not just
    // receive a new one.
    for (int i = 0; i < 30; ++i) v.rows.push_back({i, i % 3 == 0 ? "" : "opt" + std::to_string(i), ""});
    Tlv_Npclist* w = open(v);
    ASSERT_NE(w, nullptr);
    settle();
    eng::TableView* table = tableOf(w);
    eng::Vec2 at = middleOf(table);
    for (int k = 0; k < 6; ++k) {
        // Drags upwards by 120 across the middle of the table, a little over three rows, so cells
        // leave at one end and return at the other.
        eng::headless::drag(at - eng::Vec2(0, 60), at + eng::Vec2(0, 60), 6);
        eng::headless::stepFrames(30);
        for (eng::TableViewCell* cell : table->liveCells()) {
            auto* text = dynamic_cast<RichText*>(cell->getChildByTag(101));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->getMarkup(), v.rows[static_cast<size_t>(cell->getIdx())].text) << "row " << cell->getIdx();
        }
    }
    // Without this the loop could pass on a table that never moved, where no cell had been reused.
    EXPECT_GT(table->liveCells().front()->getIdx(), 5) << "the drags scrolled the table";
}

TEST_F(NpcOptionWindow, AFingerOnARowShowsItsMarkUntilItLifts) {
    Tlv_Npclist* w = open(NpcValue{});
    ASSERT_NE(w, nullptr);
    settle();
    eng::TableView* table = tableOf(w);
    eng::TableViewCell* row = table->cellAtIndex(1);
    ASSERT_NE(row, nullptr);
    // The middle of the row, turned into world coordinates because that is what the touch
    // functions take.
    eng::Vec2 at = row->convertToWorldSpace(eng::Vec2(135, 17));
    eng::Node* mark = row->getChildByTag(Tlv_Npclist::kMarkTag);
    eng::headless::touchBegan(0, at);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_FALSE(table->cellAtIndex(0)->getChildByTag(Tlv_Npclist::kMarkTag)->isVisible());
    eng::headless::touchEnded(0, at);
    EXPECT_FALSE(mark->isVisible());
    eng::headless::touchBegan(0, at);
    // A move of 40 is more than a row's height of 35.
    eng::headless::touchMoved(0, at + eng::Vec2(0, 40));
    EXPECT_FALSE(mark->isVisible()) << "a drag unhighlights";
    // Lifts the finger so that no touch is left open at the end of the test.
    eng::headless::touchEnded(0, at + eng::Vec2(0, 40));
}

TEST_F(NpcOptionWindow, OptionScriptThenOkScriptOneStepLaterWhileTheWindowStays) {
    NpcValue v;
    v.okScript = addData("K");
    v.rows = {{1, "buy", addData("A")}, {2, "leave", ""}};
    Tlv_Npclist* w = open(v);
    ASSERT_NE(w, nullptr);
    settle();
    // Row 0 sends "A" and then the ok script's "K". Row 1 has no script of its own but still runs
    // the ok script, which adds a "K". Row 0 again makes it "AKKAK".
    const struct {
        long row;
        std::string sent;
    } steps[] = {{0, "AK"}, {1, "AKK"}, {0, "AKKAK"}};
    for (const auto& s : steps) {
        std::string before = sendBuffer();
        tapRow(tableOf(w), s.row);
        // Nothing is sent during the tap itself; the scripts run in the step that follows.
        EXPECT_EQ(sendBuffer(), before);
        eng::headless::step();
        EXPECT_EQ(sendBuffer(), s.sent);
        EXPECT_EQ(w->getParent(), scene);
    }
}

TEST_F(NpcOptionWindow, OptionScriptClosingTheWindowStillRunsTheOkScript) {
    NpcValue v;
    v.okScript = addData("K");
    // Closing comes first in the option's script. "AK" then shows that both the rest of that
    // script and the ok script run after the window has left the scene.
    v.rows = {{1, "bye", closeWin(0) + addData("A")}};
    Tlv_Npclist* w = open(v);
    ASSERT_NE(w, nullptr);
    settle();
    tapRow(tableOf(w), 0);
    eng::headless::step();
    EXPECT_EQ(sendBuffer(), "AK");
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
}

TEST_F(NpcOptionWindow, TouchesOffTheOptionsRunNothing) {
    NpcValue v;
    v.okScript = addData("K");
    // The panel covers x 160 to 800 and y 158 to 383. So y 400 and x 820 are outside, while y 163
    // lies inside, between the lower edge and the table at 168.
    const struct {
        const char* what;
        eng::Vec2 at;
        bool closes;
    } cases[] = {
        {"above the panel", {480, 400}, true},
        {"right of the panel", {820, 270}, true},
        {"on the head, inside the panel", {210, 320}, false},
        {"inside the panel below the table", {480, 163}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds the window so that its parent can still be asked for after a touch has closed it.
        eng::RefPtr<Tlv_Npclist> w(open(v));
        ASSERT_TRUE(w.get());
        settle();
        eng::headless::tap(c.at);
        // Option scripts run a step late, so without these frames the empty buffer would prove
        // nothing.
        eng::headless::stepFrames(2);
        EXPECT_EQ(w->getParent() == nullptr, c.closes);
        EXPECT_EQ(sendBuffer(), "");
        if (w->getParent()) w->removeFromParent();
    }
}

TEST_F(NpcOptionWindow, WindowIdFromTheValue) {
    const struct {
        // A positive id is used as it is; 0 and -2 both take the next popup id.
        int value, tag;
    } cases[] = {{0, -10001}, {1100, 1100}, {-2, -10001}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        NpcValue v;
        v.id = c.value;
        Tlv_Npclist* w = open(v);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->getTag(), c.tag);
        w->removeFromParent();
        // Removing the window directly gives the popup id back too, which is why the third case
        // gets -10001 again.
        EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
    }
}

TEST_F(NpcOptionWindow, ValueEndingEarlyOpensWithTheWholeOptionsReadBefore) {
    std::string s = NpcValue{}.bytes();
    // The missing byte belongs to the second option. The count still says 2, but the first option
    // is complete and is kept, so one item remains.
    run(item(39, s.substr(0, s.size() - 1)));
    Tlv_Npclist* w = newest<Tlv_Npclist>(scene);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getItems().size(), 1u);
    EXPECT_NE(w->getChildByTag(Tlv_Npclist::kHeadTag), nullptr);
}

TEST_F(NpcOptionWindow, BuilderItemAndItsLimits) {
    auto* b = new Tlv_Npclist();  // autoreleased
    b->setWidth(3);
    b->setHeight(4);
    // The second text is never set; it appears in the expected bytes as a length of 0.
    b->setFirstText(getStringCopy("hi"));
    b->setOkScript(getStringCopy("ok"), 2);
    b->setHeadName(getStringCopy("npc1"));
    b->addItem(7, getStringCopy("go"), nullptr, 0);
    // 29 bytes are fixed: 2 for the tag, 4 for the length, 12 for id, width and height, 2 + 2 + 4
    // + 2 for the text lengths and 1 for the number of options. The rest is "hi", "ok", "npc1" and
    // an option of 12 bytes, 49 in total.
    ASSERT_EQ(b->getTlvDatalen(), 29 + 2 + 2 + 4 + 12);
    char* bytes = b->getTlvData();
    ASSERT_NE(bytes, nullptr);
    // The length field says 43 because it leaves out the 6 bytes of tag and length itself: 49 - 6.
    EXPECT_EQ(std::string(bytes, 49), u16(39) + s32(43) + s32(0) + s32(3) + s32(4) + str16("hi") + u16(0) +
                                          str32("ok") + str16("npc1") + "\x01" + entries({{7, "go", ""}}));
    // The bytes belong to the caller, who has to free them with this macro.
    VELMORA_FREE(bytes);
    b->run();
    Tlv_Npclist* shown = newest<Tlv_Npclist>(scene);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->getChildByTag(Tlv_Npclist::kHeadTag), nullptr);

    auto* many = new Tlv_Npclist();
    // The number of options is one byte, and 256 would wrap to 0. The builder reports -1 as its
    // length instead, and run() opens nothing.
    for (int i = 0; i < 256; ++i) many->addItem(i, nullptr, nullptr, 0);
    EXPECT_EQ(many->getTlvDatalen(), -1);
    many->run();
    // The one child is the window opened by the first builder.
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

} // namespace
