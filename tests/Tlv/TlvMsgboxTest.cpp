// The message box and the wait box, on the fake clock of the headless frame pump.
#include <gtest/gtest.h>

#include "Net/NetManager.h"
#include "Net/NetNotice.h"
#include "Net/velmora_msgParse.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "TlvTestSupport.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/MenuItemSprite.h"
#include "eng/Sprite.h"
#include "gui/QNButton.h"
#include "gui/RichText.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"

using namespace tlvtest;

namespace {

// Null both when the box has no node of that name and when the node is not a button.
QNButton* button(const char* name) { return dynamic_cast<QNButton*>(boxNode(name)); }

// Taps the middle of a button once the pop-in has ended.
void press(const char* name) {
    eng::headless::advance(0.4f);
    QNButton* b = button(name);
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_NE(b, nullptr);
    // The tap needs world coordinates, and the middle is given in the button's own, so it is
    // converted. This must come after the pop-in, when the button has reached its final place.
    eng::Vec2 mid = b->convertToWorldSpace(eng::Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2));
    eng::headless::tap(mid);
}

class MessageBox : public ScriptTest {};

TEST_F(MessageBox, BuiltItemOfASimpleBoxIs31Bytes) {
    auto* box = new Tlv_msgbox();
    box->setOkCaption(getStringCopy("确定"));
    box->setText(getStringCopy("abc"));
    // 6 bytes of header, 2 + 6 for a caption of two 3-byte characters, two empty counts of 2 bytes
    // each, 2 + 3 for the text and 8 closing zero bytes: 31. The value alone is 25, or 0x19.
    ASSERT_EQ(box->getTlvDatalen(), 31);
    char* item = box->getTlvData();
    std::string expect = u16(6) + s32(0x19) + u16(6) + "确定" + u16(0) + u16(0) + u16(3) + "abc" + std::string(8, '\0');
    EXPECT_EQ(std::string(item, 31), expect);
    VELMORA_FREE(item);
}

TEST_F(MessageBox, ShowWithEmptyTextLeavesTheBoxOnScreen) {
    Tlv_msgbox::show("first");
    Tlv_msgbox* first = Tlv_msgbox::curMsgbox;
    ASSERT_NE(first, nullptr);
    Tlv_msgbox::show("");
    Tlv_msgbox::show(nullptr);
    // The same pointer shows that the first box was neither closed nor replaced by an empty one.
    EXPECT_EQ(Tlv_msgbox::curMsgbox, first);
    EXPECT_EQ(first->getParent(), scene);
}

TEST_F(MessageBox, ASecondBoxReplacesTheFirstWithoutRunningItsScripts) {
    // Either script would leave its byte in the send buffer, so an empty buffer further down
    // proves that replacing a box counts as pressing neither button.
    run(item(6, boxValue("OK", "NO", "one", addData("\x01"), addData("\x02"))));
    Tlv_msgbox* first = Tlv_msgbox::curMsgbox;
    run(item(6, boxValue("OK", "", "two")));
    EXPECT_NE(Tlv_msgbox::curMsgbox, first);
    EXPECT_EQ(sendBuffer(), "");
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(MessageBox, ButtonsAreLaidOutByTheirCount) {
    run(item(6, boxValue("OK", "", "")));
    QNButton* ok = button("ok");
    ASSERT_NE(ok, nullptr);
    // A lone button is held by the middle of its lower edge. With two, OK is held by its lower
    // left corner and cancel by its lower right.
    EXPECT_EQ(ok->getAnchorPoint(), eng::Vec2(0.5f, 0));
    ASSERT_NE(ok->getCaption(), nullptr);
    EXPECT_EQ(ok->getCaption()->getMarkup(), "OK");
    EXPECT_EQ(ok->getContentSize(), eng::Size(120, 48)) << "the button's own picture";
    const eng::Rect& f = Tlv_msgbox::curMsgbox->getFrame();
    // The middle of the frame is cut to a whole number: 160.5 would become 160.
    EXPECT_FLOAT_EQ(ok->getPositionX(), static_cast<float>(static_cast<int>(f.origin.x + f.size.width / 2)));
    EXPECT_EQ(button("cancel"), nullptr);
    EXPECT_EQ(boxNode("text"), nullptr);  // no text area for a text of length 0

    // This box replaces the first, so the button and frame taken from the old one must not be used
    // from here on; the nodes are looked up again.
    run(item(6, boxValue("OK", "NO", "t")));
    EXPECT_EQ(button("ok")->getAnchorPoint(), eng::Vec2(0, 0));
    EXPECT_EQ(button("cancel")->getAnchorPoint(), eng::Vec2(1, 0));
    EXPECT_EQ(button("cancel")->getCaption()->getMarkup(), "NO");
    EXPECT_NE(boxNode("text"), nullptr);
}

TEST_F(MessageBox, PressingRunsTheScriptAfterTheBoxIsGone) {
    // Item 1 with id 0 in the OK script closes the popup below the box, not the box.
    eng::RefPtr<eng::Node> below(addPopup());
    run(item(6, boxValue("OK", "", "t", closeWin(0) + addData("\x05"))));
    press("ok");
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(below->getParent(), nullptr);
    EXPECT_EQ(sendBuffer(), "\x05");
    EXPECT_EQ(scene->getChildrenCount(), 0u);

    // Cancel runs its own script, whole: a length of 10 bytes, not the OK script's 9.
    run(item(6, boxValue("OK", "NO", "t", addData("\x01"), addData("\x02\x03"))));
    press("cancel");
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    // 0x05 is left from the first press, since nothing cleared the buffer in between.
    EXPECT_EQ(sendBuffer(), "\x05\x02\x03");
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(MessageBox, OkWithoutScriptOnlyCloses) {
    // A box opened by show has a button but no script behind it, so the press has nothing to run.
    Tlv_msgbox::show("notice");
    press("ok");
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(MessageBox, ValuesWithMissingFieldsShowWhatTheyHold) {
    const std::string full = boxValue("OK", "NO", "text", addData("\x01"));
    // Cuts the value after every possible byte, from an empty value up to the full one, so each
    // field is once missing, once cut in its count and once in its content. A box must appear each
    // time.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(cut);
        run(item(6, full.substr(0, cut)));
        ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    }
    // A count one past the bytes left is not a field: the box has its button and no text.
    run(item(6, u16(2) + "OK" + u16(0) + u16(0) + u16(4) + "abc"));
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_NE(button("ok"), nullptr);
    EXPECT_EQ(boxNode("text"), nullptr);
    Tlv_msgbox::closeMsgBox();
    // Each box in the loop took the place of the one before; an empty scene after a single close
    // proves that none was left behind.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(MessageBox, ALongTextIsCutAtACharacterBoundary) {
    std::string text;
    while (text.size() < 70000) text += "中";
    Tlv_msgbox::show(text.c_str());
    auto* box = Tlv_msgbox::curMsgbox;
    ASSERT_NE(box, nullptr);
    char* built = box->getTlvData();  // the box shown holds what fits: 21845 characters
    ASSERT_NE(built, nullptr);
    // 22 is the fixed part: 6 of header, four counts of 2 and 8 closing bytes. Then come 6 for the
    // caption and 65,535 for the text, which is exactly 21845 characters of 3 bytes.
    EXPECT_EQ(box->getTlvDatalen(), 22 + 6 + 65535);
    VELMORA_FREE(built);

    // One byte ahead, 65,535 falls inside a character: the text stops before it.
    Tlv_msgbox::show(("a" + text).c_str());
    box = Tlv_msgbox::curMsgbox;
    ASSERT_NE(box, nullptr);
    // After the "a", 65,534 bytes remain, room for 21844 whole characters with 2 bytes over. Those
    // 2 stay unused, so the text takes 65,533 bytes.
    EXPECT_EQ(box->getTlvDatalen(), 22 + 6 + 1 + 3 * 21844);
}

// A builder whose text its u16 count cannot hold shows nothing, and says so.
TEST_F(MessageBox, BuilderWithATextOf64KiBShowsNothingAndLogsTheRefusal) {
    eng::LogCapture log;
    auto* box = new Tlv_msgbox();
    box->setOkCaption(getStringCopy("OK"));
    // 65,536 bytes, one more than the count can hold. Unlike show, which shortens a long text, the
    // builder refuses it.
    box->setText(getStringCopy(std::string(0x10000, 'a').c_str()));
    box->run();
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_TRUE(log.contains("refused"));
}

class WaitBox : public ScriptTest {};

TEST_F(WaitBox, ZeroSecondsGoesOnTheNextFrame) {
    Tlv_waitMsgbox::show(0);
    ASSERT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    // A wait of 0 seconds does not close the box within the call that opens it; it exists until
    // frames run.
    eng::headless::stepFrames(2);
    EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(WaitBox, TimesOutAfterItsSeconds) {
    Tlv_waitMsgbox::show("wait", 2);
    // Checked at 1.9 and at 2.1 seconds, on either side of its time.
    eng::headless::advance(1.9f);
    EXPECT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    eng::headless::advance(0.2f);
    EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
}

TEST_F(WaitBox, TwoInOneFrameLeaveTheSecond) {
    Tlv_waitMsgbox::show(30);
    Tlv_waitMsgbox::show(30);
    Tlv_waitMsgbox* second = Tlv_waitMsgbox::g_waitMsgbox;
    // The frame gives the replaced box its chance to finish. Its end must not clear the global
    // pointer, which names the second box by now.
    eng::headless::step();
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox, second);
    Tlv_waitMsgbox::closeWaitMsgBox();
    // Closing takes effect at once, without another frame.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(WaitBox, ItsItemIsEightBytes) {
    auto* box = new Tlv_waitMsgbox();
    // The seconds are one unsigned byte: 200 stays 200, more is held at 255.
    const std::pair<int, char> rows[] = {{7, '\x07'}, {200, '\xc8'}, {300, '\xff'}};
    for (auto [seconds, byte] : rows) {
        SCOPED_TRACE(seconds);
        box->setTimeout(seconds);
        char* item = box->getTlvData();
        // 6 bytes of header and a value of 2: the seconds and a zero byte.
        EXPECT_EQ(std::string(item, 8), u16(16) + s32(2) + byte + std::string(1, '\0'));
        VELMORA_FREE(item);
    }
}

TEST_F(WaitBox, SwallowsTouchesMeantForTheScreen) {
    static int reached = 0;
    reached = 0;
    auto* below = eng::MenuItemSprite::create(eng::Sprite::create("gui/nbtn_blue.png"), nullptr,
                                              [](eng::Ref*) { ++reached; });
    below->setPosition(100, 100);
    scene->addChild(eng::Menu::create({below}));
    Tlv_waitMsgbox::show(30);
    // The same point is tapped twice, with and without the wait box. The second tap proves that
    // the point does lie on the button, so the first was stopped by the box and did not simply
    // miss.
    eng::headless::tap(eng::Vec2(110, 110));
    EXPECT_EQ(reached, 0);
    Tlv_waitMsgbox::closeWaitMsgBox();
    eng::headless::tap(eng::Vec2(110, 110));
    EXPECT_EQ(reached, 1);
}

// The notices of the connection code open boxes whose one button returns to the start screen.
TEST_F(MessageBox, ServerRestartBoxLeadsBackToTheStartScreen) {
    // The message has no body; its code alone is enough to open the box.
    velmora_msgParse(0x0003, nullptr, 0);
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_NE(button("ok"), nullptr);
    EXPECT_EQ(button("cancel"), nullptr);
    press("ok");
    // The running scene is compared only after one more frame, so that the change asked for by the
    // button can take place.
    eng::headless::step();
    EXPECT_NE(eng::Director::getInstance()->getRunningScene(), scene);
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
}

TEST_F(MessageBox, ConnectionLostOpensTheExitBox) {
    NetNotice::showConnectionLost();
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    press("ok");
    eng::headless::step();
    EXPECT_NE(eng::Director::getInstance()->getRunningScene(), scene);
}

// The whole road: a server script opens a box; its OK button sends the reply.
class ScriptRoundTrip : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        NetManager::g_connect("127.0.0.1", peer.port());
        // Without a finished connection the peer's frame could not arrive, nor the reply go out.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        NetManager::g_close();
        ScriptTest::TearDown();
    }
    LoopbackPeer peer;
};

TEST_F(ScriptRoundTrip, OkOfAServerBoxSendsItsReplyWithTheHallWord) {
    // The script empties the buffer, adds two bytes and sends with a third, so the reply holds the
    // bytes in the order 1, 2, 3 behind the hall word.
    std::string okScript = item(11, "") + addData("\x01\x02") + sendData(0x1301, "\x03");
    std::string script = item(6, boxValue("OK", "NO", "text", okScript, closeWin(0)));
    // The frame's body is a hall word, the script's length in 4 bytes and then the script.
    peer.sendFrame(0x0001, u16(0) + s32(static_cast<int>(script.size())) + script);
    // The frame comes in over a real connection, so frames are pumped until the box appears rather
    // than for a fixed number.
    ASSERT_TRUE(support::pumpUntil([] { return Tlv_msgbox::curMsgbox != nullptr; }));
    press("ok");
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_EQ(peer.frames().at(0), LoopbackPeer::frame(0x1301, u16(0) + "\x01\x02\x03"));
    // The send emptied the buffer, so the next reply starts from nothing.
    EXPECT_EQ(cmdLen, 0);
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
}

} // namespace
