// The text window of item 7 type 1: its panel, buttons, scripts and the item a builder makes.
#include <gtest/gtest.h>

#include "Tlv/Tlv_text.h"
#include "TlvWindowTestSupport.h"
#include "gui/QNButton.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/RichText.h"

using namespace tlvtest;

namespace {

// Builds the bytes of a text window's item field by field, runs them as a script and inspects the
// nodes that appear in the scene. TextValue holds the fields with usable defaults, so a test
// changes just what it is about, and open() runs the script and returns the new window. The tests
// go from layout through ids and button scripts to values that are cut short. The last one takes
// the opposite direction: a Tlv_text filled through its setters must produce the same byte layout,
// which is then compared and run.
struct TextValue {
    int id = 0, width = 0, height = 0;
    std::string ok = "OK", cancel = "NO", title, text = "body", okScript, cancelScript;
    // The order is the wire order: three 32-bit numbers, four strings with 16-bit lengths, two
    // scripts with 32-bit lengths. The test that cuts the value short counts its offsets from this
    // layout.
    std::string bytes() const {
        return s32(id) + s32(width) + s32(height) + str16(ok) + str16(cancel) + str16(title) + str16(text) +
               str32(okScript) + str32(cancelScript);
    }
    std::string script() const { return item(7, "\x01" + bytes()); }
};

class TextWindow : public WindowTest {
protected:
    // Gives null unless the script added exactly one child, so a script that opens nothing cannot
    // pass off an older window as the new one.
    Tlv_text* open(const TextValue& v) {
        size_t before = scene->getChildrenCount();
        run(v.script());
        return scene->getChildrenCount() == before + 1 ? newest<Tlv_text>(scene) : nullptr;
    }
};

TEST_F(TextWindow, PanelSizeAndPlaceFollowTheValueWithinTheScreen) {
    struct Case {
        const char* what;
        int width, height;
        eng::Rect frame;
    };
    // Each half is cut to a whole number before subtracting: width 301 gives 480 - 150 = 330 and
    // height 201 gives 270 - 100 = 170, where halving the difference would give 329.5 and 169.5.
    // The default height is 540 * 0.7 = 378, which leaves 81 below.
    const Case cases[] = {
        {"too wide: the whole width from the left edge", 2000, 0, {0, 81, 960, 378}},
        {"0: half the width, 70 % of the height", 0, 0, {240, 81, 480, 378}},
        {"the visible height sits at y 0", 400, 540, {280, 0, 400, 540}},
        {"taller than the screen: cut and at y 0", 300, 1000, {330, 0, 300, 540}},
        {"odd sizes halve in whole units", 301, 201, {330, 170, 301, 201}},
        {"negative sizes take the defaults", -5, -7, {240, 81, 480, 378}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextValue v;
        v.width = c.width;
        v.height = c.height;
        Tlv_text* t = open(v);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getFrame(), c.frame);
        EXPECT_EQ(t->getWidth(), static_cast<int>(c.frame.size.width));
        EXPECT_EQ(t->getHeight(), static_cast<int>(c.frame.size.height));
        auto bg = slicesOf(t, "gui/frame_1.png");
        ASSERT_EQ(bg.size(), 1u);
        EXPECT_EQ(placed(bg[0]), c.frame);
        const float x = c.frame.origin.x, y = c.frame.origin.y, w = c.frame.size.width, h = c.frame.size.height;
        eng::Node* ok = named(t, "ok");
        eng::Node* cancel = named(t, "cancel");
        ASSERT_NE(ok, nullptr);
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(ok->getPosition(), eng::Vec2(x + 30, y + 10));
        EXPECT_EQ(ok->getAnchorPoint(), eng::Vec2(0, 0));
        // Anchored at its right edge, so the caption's width does not change the 30 point gap to
        // the panel's side.
        EXPECT_EQ(cancel->getPosition(), eng::Vec2(x + w - 30, y + 10));
        EXPECT_EQ(cancel->getAnchorPoint(), eng::Vec2(1, 0));
        auto* body = dynamic_cast<QNRichTextScrollView*>(named(t, "text"));
        ASSERT_NE(body, nullptr);
        // Margins are 30 at either side, 60 below for the buttons and 40 above: a 480 x 378 panel
        // leaves 420 x 278.
        EXPECT_EQ(placed(body), eng::Rect(x + 30, y + 60, w - 60, h - 100));
        EXPECT_EQ(body->getRichText()->getMarkup(), "body");
        t->removeFromParent();
    }
}

TEST_F(TextWindow, TinyPanelGivesATextAreaOfNoSize) {
    TextValue v;
    v.width = 50;
    v.height = 50;
    Tlv_text* t = open(v);
    ASSERT_NE(t, nullptr);
    eng::Node* body = named(t, "text");
    ASSERT_NE(body, nullptr);
    // The margins would give 50 - 60 = -10 by 50 - 100 = -50; both are held at 0 and the node
    // still exists.
    EXPECT_EQ(body->getContentSize(), eng::Size(0, 0));
}

TEST_F(TextWindow, EmptyCaptionsAndTextLeaveTheirPartsOut) {
    struct Case {
        const char* what;
        std::string ok, cancel, text;
        bool hasOk, hasCancel, hasText;
    };
    const Case cases[] = {
        {"all", "OK", "NO", "t", true, true, true},
        {"no cancel keeps OK at its place", "OK", "", "t", true, false, true},
        {"no OK keeps cancel at its place", "", "NO", "t", false, true, true},
        {"no text area", "OK", "NO", "", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextValue v;
        v.ok = c.ok;
        v.cancel = c.cancel;
        v.text = c.text;
        Tlv_text* t = open(v);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(named(t, "ok") != nullptr, c.hasOk);
        EXPECT_EQ(named(t, "cancel") != nullptr, c.hasCancel);
        EXPECT_EQ(named(t, "text") != nullptr, c.hasText);
        if (eng::Node* ok = named(t, "ok")) {
            // The default panel starts at (240, 81), so OK stands at 240 + 30 and 81 + 10, and
            // cancel at 240 + 480 - 30 = 690, whether or not the other is there.
            EXPECT_EQ(ok->getPosition(), eng::Vec2(270, 91));
        }
        if (eng::Node* cancel = named(t, "cancel")) {
            EXPECT_EQ(cancel->getPosition(), eng::Vec2(690, 91));
        }
        t->removeFromParent();
    }
}

TEST_F(TextWindow, WindowsStackAndTakeTheirIds) {
    TextValue v;
    Tlv_text* first = open(v);
    Tlv_text* second = open(v);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getTag(), -10001);
    EXPECT_EQ(second->getTag(), -10002);
    // A positive id becomes the tag and uses up no automatic number, so the -3 that follows,
    // treated like 0, gets -10003 and not -10004.
    v.id = 1200;
    EXPECT_EQ(open(v)->getTag(), 1200);
    v.id = -3;
    EXPECT_EQ(open(v)->getTag(), -10003);
    EXPECT_EQ(scene->getChildrenCount(), 4u);
}

TEST_F(TextWindow, ButtonsRunTheirScriptsAndTheWindowStays) {
    TextValue v;
    v.okScript = addData("O");
    v.cancelScript = addData("CC");  // a byte longer than the OK script: each runs with its own length
    Tlv_text* t = open(v);
    ASSERT_NE(t, nullptr);
    settle();
    // The second tap on OK can only add its byte if the first left the window in place and
    // working.
    tapNamed(t, "ok");
    tapNamed(t, "ok");
    tapNamed(t, "cancel");
    EXPECT_EQ(sendBuffer(), "OOCC");
    EXPECT_EQ(t->getParent(), scene);
}

TEST_F(TextWindow, OkScriptClosingItsOwnWindowRunsToTheEnd) {
    TextValue v;
    v.id = 1013;
    v.okScript = closeWin(1013) + addData("after");
    // The script removes the window while its own button is being handled. This reference keeps
    // the object alive so that its parent can be read afterwards.
    eng::RefPtr<Tlv_text> t(open(v));
    ASSERT_TRUE(t.get());
    settle();
    tapNamed(t.get(), "ok");
    EXPECT_EQ(t->getParent(), nullptr);
    EXPECT_EQ(sendBuffer(), "after");
}

TEST_F(TextWindow, ValueEndingEarlyOpensWithTheFieldsBeforeIt) {
    TextValue v;
    std::string s = v.bytes();
    // 12 bytes of numbers, 4 each for OK and NO with their lengths and 2 for the empty title make
    // 22, where the text's length field starts. Cutting at 24 keeps that length of 4 but none of
    // its bytes, so the text counts as absent.
    size_t textAt = 12 + 2 + 2 + 2 + 2 + 2;  // inside the text's bytes
    run(item(7, "\x01" + s.substr(0, textAt + 2)));
    Tlv_text* t = newest<Tlv_text>(scene);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(named(t, "ok"), nullptr);
    EXPECT_NE(named(t, "cancel"), nullptr);
    EXPECT_EQ(named(t, "text"), nullptr);
    // Two bytes do not even complete the id, so every field falls back to its default.
    run(item(7, "\x01" + s.substr(0, 2)));
    ASSERT_EQ(scene->getChildrenCount(), 2u);
    EXPECT_EQ(newest<Tlv_text>(scene)->getFrame(), eng::Rect(240, 81, 480, 378)) << "defaults";
}

TEST_F(TextWindow, BuilderItemCarriesItsTagAndEveryField) {
    auto* b = new Tlv_text();  // autoreleased
    b->setOkCaption(getStringCopy("OK"));
    b->setTitle(getStringCopy("T"));
    b->setText(getStringCopy("abc"));
    b->setWidth(300);
    b->setHeight(200);
    b->setCancelScript(getStringCopy("zz"), 2);
    // Fields never set are still written, as zero lengths: the cancel caption as u16(0), the OK
    // script as s32(0). A zero byte closes the item.
    const std::string tail = str16("OK") + u16(0) + str16("T") + str16("abc") + s32(0) + str32("zz") + '\0';
    // The fixed 36 are 2 for the tag, 4 for the length, 1 for the type, 12 for the numbers, 8 and
    // 8 for the string and script lengths, and 1 for the closing zero. The contents add 8, making
    // 44.
    ASSERT_EQ(b->getTlvDatalen(), 36 + 2 + 1 + 3 + 2);
    struct Case {
        const char* what;
        int tag, written;
    };
    for (const Case& c : {Case{"never tagged: 0", eng::Node::kInvalidTag, 0}, Case{"tagged", 1050, 1050}}) {
        SCOPED_TRACE(c.what);
        b->setTag(c.tag);
        char* bytes = b->getTlvData();
        ASSERT_NE(bytes, nullptr);
        // The length field leaves out the 6 bytes of tag and length: 44 - 6 = 38.
        EXPECT_EQ(std::string(bytes, 44), u16(7) + s32(38) + '\x01' + s32(c.written) + s32(300) + s32(200) + tail);
        // The buffer is the caller's to free, and each call to getTlvData makes a new one.
        VELMORA_FREE(bytes);
    }
    b->setTag(eng::Node::kInvalidTag);
    b->run();
    Tlv_text* shown = newest<Tlv_text>(scene);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getFrame(), eng::Rect(330, 170, 300, 200));

    auto* huge = new Tlv_text();
    // 65500 characters and the fixed 36 bytes make 65536, one more than the limit of 0xFFFF. The
    // builder then reports -1, gives no bytes, and run() adds no window.
    huge->setText(getStringCopy(std::string(0xFFFF - 36 + 1, 'x').c_str()));
    EXPECT_EQ(huge->getTlvDatalen(), -1);
    EXPECT_EQ(huge->getTlvData(), nullptr);
    huge->run();
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

} // namespace
