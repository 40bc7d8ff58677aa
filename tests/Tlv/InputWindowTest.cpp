// The input window of item 9: its layout, the typing limit, taps, the keyboard and the
// scripts of its buttons.
#include <gtest/gtest.h>

#include "Net/NetManager.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_addEditBox.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_sendData.h"
#include "TlvWindowTestSupport.h"
#include "eng/IMEDispatcher.h"
#include "eng/TextField.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"

using namespace tlvtest;

namespace {

// Builds the bytes of item 9 and drives the window they open through its buttons, its text field
// and the shared keyboard dispatcher. A test opens a window, attaches the field, types through the
// dispatcher and taps a button, whose script can copy the typed text into the send buffer. The
// results are read from that buffer or, in the round-trip tests, from the frames a loopback peer
// receives. Attaching must come before typing, because the dispatcher hands text to the attached
// field.
struct InputValue {
    std::string ok = "OK", cancel = "NO", prompt = "how many?";
    int limit = 8;
    std::string okScript, cancelScript;
    std::string bytes() const {
        return str16(ok) + str16(cancel) + str16(prompt) + s32(limit) + str32(okScript) + str32(cancelScript);
    }
    std::string script() const { return item(9, bytes()); }
};

// The dispatcher is one object for the whole process, so keyboard state left by one test would
// reach the next.
eng::IMEDispatcher* ime() { return eng::IMEDispatcher::getInstance(); }

class InputWindow : public WindowTest {
protected:
    void TearDown() override {
        // Hides a keyboard that a failed assertion may have left up, while the window that reacts
        // to it still exists.
        if (ime()->isKeyboardShown()) ime()->keyboardWillHide();
        WindowTest::TearDown();
    }
    Tlv_editbox* open(const InputValue& v) {
        size_t before = scene->getChildrenCount();
        run(v.script());
        // Null unless the run added exactly one child, so a refused item is not mistaken for an
        // older window.
        return scene->getChildrenCount() == before + 1 ? newest<Tlv_editbox>(scene) : nullptr;
    }
    // Keeps a null content apart from an empty one, and avoids building a string from null.
    static std::string typed(Tlv_editbox* box) { return box->getEditContent() ? box->getEditContent() : "<null>"; }
};

TEST_F(InputWindow, LayoutAtTheVisibleSize) {
    Tlv_editbox* box = open(InputValue{});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getTag(), -10001);
    EXPECT_EQ(box->getScale(), 1.0f) << "no opening animation";
    eng::Node* ok = named(box, "ok");
    eng::Node* cancel = named(box, "cancel");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(ok->getPosition(), eng::Vec2(260, 150));
    EXPECT_EQ(ok->getAnchorPoint(), eng::Vec2(0, 0));
    // With its anchor at the right edge, the button ends at 700, 20 inside the frame's right side
    // at 720, mirroring OK at 260.
    EXPECT_EQ(cancel->getPosition(), eng::Vec2(700, 150));
    EXPECT_EQ(cancel->getAnchorPoint(), eng::Vec2(1, 0));
    auto frames = slicesOf(box, "gui/frame_9.png");
    ASSERT_EQ(frames.size(), 1u);
    // The 480 by 270 frame is centred in 960 by 540: (960 - 480) / 2 = 240 and (540 - 270) / 2 =
    // 135.
    EXPECT_EQ(placed(frames[0]), eng::Rect(240, 135, 480, 270));
    EXPECT_EQ(frames[0]->getLocalZOrder(), -1);
    auto fieldBgs = slicesOf(box, "gui/bg_edit2.png");
    ASSERT_EQ(fieldBgs.size(), 1u);
    EXPECT_EQ(placed(fieldBgs[0]), eng::Rect(260, 205, 440, 130));
    auto* prompt = dynamic_cast<QNRichTextScrollView*>(named(box, "prompt"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(placed(prompt), eng::Rect(250, 345, 460, 50));
    EXPECT_EQ(prompt->getRichText()->getMarkup(), "how many?");
    eng::TextField* field = box->getTextField();
    ASSERT_NE(field, nullptr);
    // The same rectangle as the field's background, so the whole visible box takes the tap.
    EXPECT_EQ(placed(field), eng::Rect(260, 205, 440, 130));
    EXPECT_EQ(field->getPlaceholder(), "<点此输入>");
    EXPECT_EQ(field->getFontSize(), 20.0f);
    EXPECT_EQ(typed(box), "") << "the placeholder is never the text";
    EXPECT_FALSE(field->isAttachedWithIME()) << "not until the field is tapped";
}

TEST_F(InputWindow, TypingStopsAtTheLimitInCharacters) {
    struct Case {
        const char* what;
        int limit;
        std::vector<std::string> runs;
        std::string text;
    };
    // The limit is compared with the characters already there, before the new text goes in. With a
    // limit of 2, "123" enters an empty field whole because 0 is below 2; then "4" is blocked
    // because 3 is not. Each Chinese character takes three bytes in UTF-8, so a byte count would
    // have stopped after the first one.
    const Case cases[] = {
        {"one at a time", 2, {"1", "2", "3"}, "12"},
        {"a paste below the limit goes in whole", 2, {"123"}, "123"},
        {"then nothing more", 2, {"123", "4"}, "123"},
        {"characters, not bytes", 2, {"中", "文", "字"}, "中文"},
        {"a limit of 0 blocks", 0, {"1", "23"}, ""},
        {"so does a negative one", -1, {"1"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputValue v;
        v.limit = c.limit;
        Tlv_editbox* box = open(v);
        ASSERT_NE(box, nullptr);
        // Typed text goes to the attached field, so each new window has to attach its own.
        ASSERT_TRUE(box->getTextField()->attachWithIME());
        for (const std::string& r : c.runs) ime()->type(r);
        EXPECT_EQ(typed(box), c.text);
        box->removeFromParent();
    }
}

TEST_F(InputWindow, ReturnKeyAlwaysGoesThroughAndClosesTheKeyboard) {
    InputValue v;
    // The "a" already fills the limit, so the newline shows that the return key is handled before
    // the limit is checked. It closes the keyboard and leaves no character in the text.
    v.limit = 1;
    Tlv_editbox* box = open(v);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->getTextField()->attachWithIME());
    ime()->type("a");
    ime()->type("\n");
    EXPECT_EQ(typed(box), "a");
    EXPECT_FALSE(box->getTextField()->isAttachedWithIME());
}

TEST_F(InputWindow, TapOnTheFieldAttachesTheKeyboardAndADragDoesNot) {
    struct Case {
        const char* what;
        eng::Vec2 from, to;
        bool attached;
    };
    // The slop of 5 applies to each axis by itself: (5, 5) is about 7 pixels long and still counts
    // as a tap, while 6 along one axis is a drag. The last point is inside the frame, which starts
    // at 240, but left of the field, which starts at 260.
    const Case cases[] = {
        {"a tap in the field", {480, 270}, {480, 270}, true},
        {"a move of 5 is still a tap", {480, 270}, {485, 275}, true},
        {"a drag of 6 in x", {480, 270}, {486, 270}, false},
        {"a drag of 6 in y", {480, 270}, {480, 264}, false},
        {"a tap in the window beside the field", {250, 270}, {250, 270}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tlv_editbox* box = open(InputValue{});
        ASSERT_NE(box, nullptr);
        eng::headless::touchBegan(0, c.from);
        eng::headless::touchMoved(0, c.to);
        eng::headless::touchEnded(0, c.to);
        EXPECT_EQ(box->getTextField()->isAttachedWithIME(), c.attached);
        // Takes the window away so that the next case's taps reach the new one.
        box->removeFromParent();
    }
    Tlv_editbox* box = open(InputValue{});
    eng::headless::tap({480, 270});
    ASSERT_TRUE(box->getTextField()->isAttachedWithIME());
    eng::headless::tap({250, 270});
    EXPECT_FALSE(box->getTextField()->isAttachedWithIME()) << "a tap beside the field detaches it";
}

TEST_F(InputWindow, KeyboardOverTheFieldMovesEveryChildUpUntilItHides) {
    struct Case {
        const char* what;
        eng::Rect keyboard;
        float shift;
    };
    // The shift is the keyboard's top less the field's bottom at 205: 300 - 205 = 95. A keyboard
    // 200 high ends below the field, and the shift is 0 instead of -5.
    const Case cases[] = {
        {"over the field's bottom", {0, 0, 960, 300}, 95},
        {"below the field", {0, 0, 960, 200}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tlv_editbox* box = open(InputValue{});
        ASSERT_NE(box, nullptr);
        std::vector<eng::Vec2> before;
        // The positions are later compared by index, so the children must keep their order while
        // the keyboard is up.
        for (eng::Node* child : box->getChildren()) before.push_back(child->getPosition());
        ime()->keyboardWillShow(c.keyboard);
        EXPECT_EQ(box->getKeyboardShift(), c.shift);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(box->getChildren()[i]->getPosition(), before[i] + eng::Vec2(0, c.shift)) << i;
        ime()->keyboardWillHide();
        EXPECT_EQ(box->getKeyboardShift(), 0.0f);
        for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(box->getChildren()[i]->getPosition(), before[i]) << i;
        box->removeFromParent();
    }
}

TEST_F(InputWindow, KeyboardChangingItsSizeShiftsFromThePlaceOfRest) {
    Tlv_editbox* box = open(InputValue{});
    ASSERT_NE(box, nullptr);
    const eng::Vec2 rest = box->getTextField()->getPosition();
    ime()->keyboardWillShow({0, 0, 960, 300});
    EXPECT_EQ(box->getTextField()->getPosition(), rest + eng::Vec2(0, 95));
    // The second size is measured from the resting bottom again: 250 - 205 = 45. Measuring from
    // the shifted field, or adding to the earlier 95, would give another place.
    ime()->keyboardWillShow({0, 0, 960, 250});
    EXPECT_EQ(box->getKeyboardShift(), 45.0f);
    EXPECT_EQ(box->getTextField()->getPosition(), rest + eng::Vec2(0, 45));
    ime()->keyboardWillHide();
    EXPECT_EQ(box->getTextField()->getPosition(), rest);
}

TEST_F(InputWindow, ButtonsRunTheirScriptWithTheWindowOpenThenCloseIt) {
    struct Case {
        const char* what;
        const char* button;
        std::string ok, cancel;
        std::string sent;
    };
    // The first result needs its explicit length of 5 because it starts with a zero byte: the
    // 16-bit length 2, then "ab" and "!". In the third case the Cancel script is longer than the
    // OK script, so running it with the OK script's length would cut it off.
    const Case cases[] = {
        {"OK reads the text of this window", "ok", item(11, "") + item(3, "") + addData("!"), "", std::string("\0\x02" "ab!", 5)},
        {"Cancel runs its own script", "cancel", addData("O"), addData("C"), "C"},
        {"Cancel's script runs with its own length", "cancel", addData("O"), addData("CC"), "CC"},
        {"Cancel without a script only closes", "cancel", addData("O"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the send buffer, which would otherwise carry the previous case's letters into
        // this one.
        init_svrctrl();
        InputValue v;
        v.okScript = c.ok;
        v.cancelScript = c.cancel;
        Tlv_editbox* box = open(v);
        ASSERT_NE(box, nullptr);
        box->getTextField()->attachWithIME();
        ime()->type("ab");
        tapNamed(box, c.button);
        EXPECT_EQ(sendBuffer(), c.sent);
        EXPECT_EQ(scene->getChildrenCount(), 0u);
        EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);
        EXPECT_EQ(ime()->getAttachedField(), nullptr) << "the keyboard leaves with the window";
    }
}

TEST_F(InputWindow, OkScriptClosingTheTopPopupRemovesOnlyThisWindow) {
    // This popup holds id -10001 and the input window will take -10002.
    eng::Node* below = addPopup();
    InputValue v;
    // The script closes the input window itself, and the button's own closing follows. That second
    // closing must not fall on the popup below, which is now on top.
    v.okScript = closeWin(0) + addData("x");
    Tlv_editbox* box = open(v);
    ASSERT_NE(box, nullptr);
    eng::headless::step();  // the scene alone holds the window from now on
    tapNamed(box, "ok");
    EXPECT_EQ(sendBuffer(), "x");
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren().front(), below);
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10001);
    // Runs a few more frames so that work left over from the closed window would show itself here.
    eng::headless::stepFrames(2);
}

TEST_F(InputWindow, HugePasteIsRefusedWholeByTheTextItem) {
    InputValue v;
    v.limit = 100000;
    // The text item writes a 16-bit length, which ends at 65,535. The 70,000 bytes are left out
    // entirely, without a length or a partial text, and the script goes on to "z".
    v.okScript = item(11, "") + item(3, "") + addData("z");
    Tlv_editbox* box = open(v);
    ASSERT_NE(box, nullptr);
    box->getTextField()->attachWithIME();
    ime()->type(std::string(70000, 'x'));
    EXPECT_EQ(box->getTextField()->getString().size(), 70000u);
    tapNamed(box, "ok");
    EXPECT_EQ(sendBuffer(), "z");
}

TEST_F(InputWindow, ValueEndingEarlyOpensWithTheFieldsBeforeIt) {
    InputValue v;
    v.okScript = addData("O");
    std::string s = v.bytes();
    // The last 4 bytes are the empty Cancel script's length, and 2 more come off the end of the OK
    // script. A script with missing bytes is not run in part; the button then just closes the
    // window.
    run(item(9, s.substr(0, s.size() - 4 - 2)));  // inside the OK script
    Tlv_editbox* box = newest<Tlv_editbox>(scene);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(named(box, "ok"), nullptr);
    EXPECT_NE(named(box, "prompt"), nullptr);
    box->getTextField()->attachWithIME();
    for (char ch : std::string("123456789")) ime()->type(std::string(1, ch));
    EXPECT_EQ(typed(box), "12345678") << "the limit was read";
    tapNamed(box, "ok");
    EXPECT_EQ(sendBuffer(), "") << "no OK script";
}

TEST_F(InputWindow, BuilderItemAndPackerEntry) {
    auto* b = new Tlv_editbox();  // autoreleased
    b->setOkCaption(getStringCopy("确定"));
    b->setPrompt(getStringCopy("p"));
    b->setInputLimit(12);
    b->setOkScript(getStringCopy("abc"), 3);
    // The fixed 24 bytes are a 6-byte item header, three 2-byte text lengths, the 4-byte limit and
    // two 4-byte script lengths. The caption adds 6 bytes of UTF-8, the prompt 1 and the script 3,
    // which makes 34.
    ASSERT_EQ(b->getTlvDatalen(), 24 + 6 + 1 + 3);
    char* bytes = b->getTlvData();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, 34), u16(9) + s32(28) + str16("确定") + u16(0) + str16("p") + s32(12) + str32("abc") + s32(0));
    // The packed bytes belong to the caller, who frees them with the macro that matches their
    // allocation.
    VELMORA_FREE(bytes);
    EXPECT_EQ(b->getTextField(), nullptr);
    EXPECT_EQ(b->getEditContent(), nullptr);

    TlvPacker p;
    p.addTlv(new Tlv_clearData());
    p.addTlv(b);
    char* script = p.getTlvData();
    // The clearing item is a bare 6-byte header and the window item follows it unchanged.
    ASSERT_EQ(p.getTlvDatalen(), 6 + 34);
    start_svrctrl(script, p.getTlvDatalen());
    VELMORA_FREE(script);
    Tlv_editbox* shown = newest<Tlv_editbox>(scene);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, b);
    EXPECT_EQ(b->getParent(), nullptr) << "a builder is never shown";

    auto* huge = new Tlv_editbox();
    // One byte too many: 24 + 65,512 = 65,536, where an item may have at most 65,535. The length
    // then reports -1, no bytes are made and run opens nothing, so the window from before is still
    // the sole child.
    huge->setPrompt(getStringCopy(std::string(0xFFFF - 24 + 1, 'x').c_str()));
    EXPECT_EQ(huge->getTlvDatalen(), -1);
    EXPECT_EQ(huge->getTlvData(), nullptr);
    huge->run();
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

// The whole road to the server.
class InputWindowRoundTrip : public InputWindow {
protected:
    void SetUp() override {
        InputWindow::SetUp();
        // Connects after the base has set up the scene, and waits because the connection comes up
        // over several pumped frames.
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        // Closes the connection while the peer and the scene still exist.
        NetManager::g_close();
        InputWindow::TearDown();
    }
    LoopbackPeer peer;
};

TEST_F(InputWindowRoundTrip, OkWithAnEmptyFieldSendsAnEmptyText) {
    InputValue v;
    v.okScript = item(11, "") + item(3, "") + sendData(0x1301);
    Tlv_editbox* box = open(v);
    ASSERT_NE(box, nullptr);
    tapNamed(box, "ok");
    ASSERT_TRUE(peer.waitForFrames(1));
    // The body starts with a 16-bit zero; the two zero bytes after it are the empty text's length.
    // The text item thus writes an empty string instead of skipping it.
    EXPECT_EQ(peer.frames().at(0), LoopbackPeer::frame(0x1301, u16(0) + std::string(2, '\0')));
}

TEST_F(InputWindowRoundTrip, TwoStepSaleSendsPriceCountRoleAndGrid) {
    // Four different bytes in the role id make a wrong byte order visible in the frame.
    const int roleId = 0x01020304, gridId = 17;
    // The count window: its OK adds the count, the role, three zeros and the grid, sends
    // 0x220D and closes the item popup.
    auto* count = new Tlv_editbox();
    count->setPrompt(getStringCopy("请输入要出售的数量!"));
    count->setOkCaption(getStringCopy("确定"));
    count->setCancelCaption(getStringCopy("取消"));
    count->setInputLimit(2);
    {
        TlvPacker ok;
        // There is no clearing item in this script: the price is already in the buffer and must
        // stay in front of the count.
        ok.addTlv(new Tlv_addEditBox());
        ok.addTlv(new Tlv_addData(roleId, 4));
        for (int i = 0; i < 3; ++i) ok.addTlv(new Tlv_addData(0, 4));
        ok.addTlv(new Tlv_addData(gridId, 4));
        ok.addTlv(new Tlv_sendData(0x220D));
        ok.addTlv(new Tlv_callFunCode(0x20003, 0, 0, 0, 0, 0));
        count->setOkScript(ok.getTlvData(), ok.getTlvDatalen());
    }
    // The price window: its OK clears the buffer, adds the price and opens the count window.
    auto* price = new Tlv_editbox();
    price->setPrompt(getStringCopy("请输入出售的价格!"));
    price->setOkCaption(getStringCopy("确定"));
    price->setCancelCaption(getStringCopy("取消"));
    price->setInputLimit(12);
    {
        TlvPacker ok;
        ok.addTlv(new Tlv_clearData());
        ok.addTlv(new Tlv_addEditBox());
        // The whole count window goes into the price window's OK script as one item, so its own OK
        // script has to be set before this point.
        ok.addTlv(count);
        price->setOkScript(ok.getTlvData(), ok.getTlvDatalen());
    }
    price->run();

    Tlv_editbox* first = newest<Tlv_editbox>(scene);
    ASSERT_NE(first, nullptr);
    first->getTextField()->attachWithIME();
    ime()->type("350");
    tapNamed(first, "ok");
    // The price window's script opened this one and the price window then closed, so the newest
    // child is the count window.
    Tlv_editbox* second = newest<Tlv_editbox>(scene);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(scene->getChildrenCount(), 1u) << "the price window closed after opening the count window";
    second->getTextField()->attachWithIME();
    ime()->type("45");
    tapNamed(second, "ok");
    ASSERT_TRUE(peer.waitForFrames(1));
    // Both numbers travel as the typed text with a 16-bit length, while the role, the zeros and
    // the grid are 4-byte integers.
    EXPECT_EQ(peer.frames().at(0), LoopbackPeer::frame(0x220D, u16(0) + str16("350") + str16("45") + s32(roleId) +
                                                                    s32(0) + s32(0) + s32(0) + s32(gridId)));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // The price window left below a newer popup: its id stays counted until a close of the
    // top popup discards it.
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10001);
}

} // namespace
