// The dialogue strip of item 23: one strip, updated in place, whose touch script runs on
// every touch.
#include <gtest/gtest.h>

#include "Tlv/Tlv_msgboxBmp.h"
#include "Tlv/Tlv_text.h"
#include "TlvWindowTestSupport.h"
#include "eng/Sprite.h"
#include "gui/RichText.h"

using namespace tlvtest;

namespace {

// Packs the fields of item 23 into bytes so that each test can run them as a script and look at
// the resulting strip. The five strings carry 16-bit lengths and the two scripts 32-bit ones, in
// the order the item is read. Test scripts append letters to the send buffer, so its content tells
// which scripts ran, how often and in what order. A touch merely schedules the strip's script, so
// tests step once more before they read the buffer.
struct StripValue {
    std::string head = "npc1", second = "s", third = "t", fourth = "f", text = "hello", touch, secondScript;
    std::string bytes() const {
        return str16(head) + str16(second) + str16(third) + str16(fourth) + str16(text) + str32(touch) +
               str32(secondScript);
    }
    std::string script() const { return item(23, bytes()); }
};

class DialogueStrip : public WindowTest {
protected:
    // Asks for the instance on each call, so a test sees null once the strip has closed and a new
    // pointer after it reopens.
    Tlv_msgboxBmp* strip() const { return Tlv_msgboxBmp::getInstance(); }
    // Needs an open strip; null means that no head sprite carries the tag.
    eng::Sprite* head() const { return dynamic_cast<eng::Sprite*>(strip()->getChildByTag(Tlv_msgboxBmp::kHeadTag)); }
    // A text window below with an OK button whose script appends "B"; the button's middle.
    eng::Vec2 windowWithButton() {
        // The leading 1 selects the text window among the types of item 7. The caller's send
        // buffer stays untouched until the button is pressed.
        std::string v = s32(0) + s32(960) + s32(540) + str16("OK") + str16("") + str16("") + str16("") +
                        str32(addData("B")) + str32("");
        run(item(7, "\x01" + v));
        settle();
        // The new window is the scene's last child at this point, so this must run before anything
        // else is added.
        return middleOf(named(scene->getChildren().back(), "ok"));
    }
};

TEST_F(DialogueStrip, BandHeadAndTextAtTheBottom) {
    StripValue v;
    run(v.script());
    ASSERT_NE(strip(), nullptr);
    EXPECT_EQ(strip()->getParent(), scene);
    EXPECT_EQ(strip()->getTag(), -10001);
    EXPECT_EQ(strip()->getLocalZOrder(), 0);
    auto bands = slicesOf(strip(), "gui/frame_8.png");
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(placed(bands[0]), eng::Rect(0, 0, 960, 120));
    EXPECT_EQ(bands[0]->getOpacity(), 200);
    ASSERT_NE(head(), nullptr);
    // The anchor is the middle of the lower edge, so the head stands on the screen's bottom,
    // centred in the 250 pixels left of the text.
    EXPECT_EQ(head()->getPosition(), eng::Vec2(125, 0));
    EXPECT_EQ(head()->getAnchorPoint(), eng::Vec2(0.5f, 0));
    EXPECT_EQ(head()->getLocalZOrder(), 1);
    EXPECT_EQ(strip()->getChildByTag(1001), head()) << "the head's tag";
    RichText* text = strip()->getRichText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getMarkup(), "hello");
    EXPECT_EQ(text->getPosition(), eng::Vec2(250, 60));
    EXPECT_EQ(text->getAnchorPoint(), eng::Vec2(0, 0.5f));
    // 960 wide less the 250 before the text leaves 710.
    EXPECT_EQ(text->getWidth(), 710);
    EXPECT_EQ(text->getLocalZOrder(), 2);
}

TEST_F(DialogueStrip, OneByteHeadNameShowsItsHead) {
    StripValue v;
    v.head = "n";
    run(v.script());
    ASSERT_NE(strip(), nullptr);
    ASSERT_NE(head(), nullptr);
    EXPECT_TRUE(head()->getTexture()->getPath().ends_with("rolehead/n.png"));
}

TEST_F(DialogueStrip, LaterItemsUpdateTheOneStripInPlace) {
    struct Step {
        const char* what;
        std::string head, text;
        bool hasHead;
        const char* shown;
    };
    // The rows build on each other: the third shows "two" because the second left it there, so
    // their order can't change.
    const Step steps[] = {
        {"first", "npc1", "one", true, "one"},
        {"second head and text", "npc1", "two", true, "two"},
        {"an empty text keeps the text", "npc1", "", true, "two"},
        {"an empty head removes the head", "", "three", false, "three"},
        {"a refused head shows none", "../npc1", "four", false, "four"},
    };
    Tlv_msgboxBmp* first = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        StripValue v;
        v.head = s.head;
        v.text = s.text;
        run(v.script());
        // Remembers the strip of the first run; the later rows must find the same object with the
        // same popup id.
        if (!first) first = strip();
        ASSERT_EQ(strip(), first);
        EXPECT_EQ(scene->getChildrenCount(), 1u);
        EXPECT_EQ(strip()->getTag(), -10001);
        EXPECT_EQ(head() != nullptr, s.hasHead);
        ASSERT_NE(strip()->getRichText(), nullptr);
        EXPECT_EQ(strip()->getRichText()->getMarkup(), s.shown);
    }
}

TEST_F(DialogueStrip, StripWithoutTextShowsNoneAfterUpdates) {
    StripValue v;
    v.text = "";
    run(v.script());
    ASSERT_NE(strip(), nullptr);
    // An update replaces the text of an existing text node but does not create one, so a strip
    // opened without text stays without.
    v.text = "later";
    run(v.script());
    EXPECT_EQ(strip()->getRichText(), nullptr);
    EXPECT_TRUE(childrenOf<RichText>(strip()).empty());
}

TEST_F(DialogueStrip, EveryTouchRunsTheTouchScriptInsteadOfWhatIsBelow) {
    // The window opens before the strip, which puts the strip on top of its button.
    eng::Vec2 button = windowWithButton();
    StripValue v;
    v.touch = addData("T");
    run(v.script());
    eng::headless::tap(button);
    EXPECT_EQ(sendBuffer(), "") << "one step later";
    eng::headless::step();
    EXPECT_EQ(sendBuffer(), "T") << "the button below was not pressed";
    // One touch is far above the 120-pixel band and one is inside it; both count. The step comes
    // before the touches end, so it is their beginning that starts the script.
    eng::headless::touchBegan(1, {10, 500});
    eng::headless::touchBegan(2, {900, 10});
    eng::headless::step();
    eng::headless::touchEnded(1, {10, 500});
    eng::headless::touchEnded(2, {900, 10});
    EXPECT_EQ(sendBuffer(), "TTT") << "two touches in one frame, two runs";
}

TEST_F(DialogueStrip, PopupOpenedLaterGetsItsTouchesFirst) {
    StripValue v;
    v.touch = addData("T");
    run(v.script());
    // Here the window opens after the strip, the reverse of the test above, and its button
    // receives the tap.
    eng::Vec2 button = windowWithButton();
    eng::headless::tap(button);
    eng::headless::stepFrames(2);
    EXPECT_EQ(sendBuffer(), "B");
}

TEST_F(DialogueStrip, TouchScriptRewritingTheStripFinishesItsRun) {
    StripValue next;
    next.text = "new";
    next.head = "";
    StripValue v;
    // The first item replaces the strip's data, including the touch script being run. The run must
    // therefore keep the old bytes alive until "done" has been appended.
    v.touch = next.script() + addData("done");
    run(v.script());
    Tlv_msgboxBmp* s = strip();
    eng::headless::tap({480, 270});
    eng::headless::step();
    EXPECT_EQ(sendBuffer(), "done");
    EXPECT_EQ(strip(), s);
    EXPECT_EQ(strip()->getRichText()->getMarkup(), "new");
    EXPECT_EQ(head(), nullptr);
    eng::headless::tap({480, 270});
    eng::headless::step();
    EXPECT_EQ(sendBuffer(), "done") << "the new data has no touch script";
}

TEST_F(DialogueStrip, ClosedStripGivesWayToANewOne) {
    StripValue v;
    // Closing with id 0 takes the top popup, here the strip itself, and "x" must still be appended
    // after that.
    v.touch = closeWin(0) + addData("x");
    run(v.script());
    ASSERT_NE(strip(), nullptr);
    eng::headless::step();
    eng::headless::tap({480, 270});
    eng::headless::step();
    EXPECT_EQ(sendBuffer(), "x");
    EXPECT_EQ(strip(), nullptr) << "the strip that left the stage is no longer the one";
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    run(v.script());
    ASSERT_NE(strip(), nullptr);
    EXPECT_EQ(strip()->getParent(), scene);
    Tlv_msgboxBmp::closeMsgBox();
    EXPECT_EQ(strip(), nullptr);
    // -10000 is the value with no popup counted, so both closings gave their id back.
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
}

TEST_F(DialogueStrip, TouchScriptRunsWithItsWholeLength) {
    // 70,000 bytes: item 11, then a skipped item padding past 64 KiB, then an append.
    std::string pad = item(99, std::string(70000 - 6 - 6 - 11, 'p'));
    StripValue v;
    v.touch = item(11, "") + pad + addData("end");
    // Cut to 16 bits, 70,000 would become 4,464, which ends inside the padding, and "end" would be
    // missing.
    ASSERT_EQ(v.touch.size(), 70000u);
    run(v.script());
    eng::headless::tap({480, 270});
    eng::headless::step();
    EXPECT_EQ(sendBuffer(), "end");
}

TEST_F(DialogueStrip, ValueEndingEarlyOpensWithTheFieldsBeforeIt) {
    StripValue v;
    std::string s = v.bytes();
    // The cut at 19 bytes leaves the text's length of 5 but just "he" of its bytes. The incomplete
    // text is dropped whole, while the head read before it is shown.
    run(item(23, s.substr(0, 2 + 4 + 2 + 1 + 2 + 1 + 2 + 1 + 2 + 2)));  // inside the text
    ASSERT_NE(strip(), nullptr);
    EXPECT_NE(head(), nullptr);
    EXPECT_EQ(strip()->getRichText(), nullptr);
}

} // namespace
