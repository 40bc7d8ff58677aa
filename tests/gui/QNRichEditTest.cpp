/*
 * Checks an edit box that keeps the plain text a player enters and shows it as rich text, with
 * emotion codes turned into animations. Text arrives by direct calls or through the simulated
 * input method, and after each change the tests compare the stored text, the display markup and
 * what the delegate heard. Further tests cover which touches open the keyboard and how the nearest
 * layer's children move up while the keyboard covers the box. The fixture's box occupies x
 * 100..400 and y 50..90, and the expected shifts are counted from these edges.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "Util/AnimationRole.h"
#include "eng/Headless.h"
#include "eng/IMEDispatcher.h"
#include "eng/Layer.h"
#include "gui/QNRichEdit.h"
#include "gui/QNRichEditDelegate.h"
#include "gui/RichText.h"

namespace {

// Keeps every notice in order, so tests can check how often the delegate was told as well as what.
// The text is copied using the given length.
struct Heard : QNRichEditDelegate {
    std::vector<std::string> texts;
    void onRichTextChanged(QNRichEdit*, const char* text, unsigned len) override { texts.emplace_back(text, len); }
};

std::string anim(const char* action) {
    int n = 0;
    // The buffer belongs to the caller and is released with free(). Its length comes back through
    // n, and the copy relies on that rather than on a terminator.
    char* m = RichText::wrapAnim("emotion", action, &n);
    std::string s(m, static_cast<size_t>(n));
    std::free(m);
    return s;
}

eng::IMEDispatcher& ime() { return *eng::IMEDispatcher::getInstance(); }

class RichEdit : public gui_test::GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        layer = eng::Layer::create();
        scene->addChild(layer);
        box = QNRichEdit::create(eng::Size(300, 40));
        box->setPosition(100, 50);
        box->setRichtextDelegate(&heard);
        layer->addChild(box);
        // A neighbour of the box in the same layer. It shows whether the keyboard moves all the
        // layer's children or just the box.
        other = eng::Node::create();
        other->setPosition(10, 300);
        layer->addChild(other);
        eng::headless::step();
    }
    size_t animations() const {
        size_t n = 0;
        // Counts animation nodes among the display's direct children, so a code that was merely
        // rewritten in the markup but not shown would be caught.
        for (eng::Node* c : box->getDisplay()->getChildren())
            if (dynamic_cast<AnimationRole*>(c)) ++n;
        return n;
    }
    // Compares with this box's own field, so a keyboard opened for another field doesn't count.
    bool keyboardOpen() const { return ime().getAttachedField() == box->getTextField(); }

    eng::Layer* layer = nullptr;
    QNRichEdit* box = nullptr;
    eng::Node* other = nullptr;
    Heard heard;
};

} // namespace

TEST_F(RichEdit, EmotionCodesBecomeAnimationsAndTheDelegateHearsTheText) {
    struct Case {
        const char* what;
        std::string text;
        std::string markup;
        size_t animations;
    };
    // A code is "#表", at least one digit and a closing "#"; anything else stays as typed. In
    // "#表3##表4#" the first closing sign isn't taken as the start of the second code. After the
    // broken "#表x#" the search goes on and still finds "#表7#".
    const Case cases[] = {
        {"plain text", "hello", "hello", 0},
        {"a code between letters", "a#表12#b", "a" + anim("12") + "b", 1},
        {"no digits stays plain", "#表#", "#表#", 0},
        {"a letter among the digits stays plain", "#表1a#", "#表1a#", 0},
        {"two codes side by side", "#表3##表4#", anim("3") + anim("4"), 2},
        {"a code at the end after a broken one", "#表x##表7#", "#表x#" + anim("7"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        box->clearText();
        // Emptied after clearText(), so the comparison sees just the single notice from
        // insertText().
        heard.texts.clear();
        box->insertText(c.text);
        EXPECT_EQ(box->getText(), c.text);
        EXPECT_EQ(box->getTextField()->getString(), c.text);
        EXPECT_EQ(box->getDisplayMarkup(), c.markup);
        EXPECT_EQ(box->getDisplay()->getMarkup(), c.markup);
        EXPECT_EQ(animations(), c.animations);
        EXPECT_EQ(heard.texts, std::vector<std::string>{c.text});
    }
    // The delegate gets the text's 9 bytes, not the markup.
    box->setRichText("a#表12#b");
    // The character 表 takes 3 bytes in UTF-8, the other six characters one each.
    EXPECT_EQ(heard.texts.back().size(), 9u);
}

TEST_F(RichEdit, InsertAnimIsInsertTextOfTheCode) {
    // The second and third arguments leave no trace in the text or the markup.
    box->insertAnim("#表7#", "x", "y");
    EXPECT_EQ(box->getText(), "#表7#");
    EXPECT_EQ(box->getDisplayMarkup(), anim("7"));
    EXPECT_EQ(animations(), 1u);
    box->insertText("z");
    EXPECT_EQ(box->getDisplayMarkup(), anim("7") + "z");
}

TEST_F(RichEdit, SetRichTextReplacesAndAnEmptyOneIsToldOnce) {
    box->insertText("old");
    heard.texts.clear();
    box->setRichText("new#表1#");
    EXPECT_EQ(box->getText(), "new#表1#");
    // Replacing is a clear followed by an insert, and each tells the delegate. With an empty new
    // text there is nothing to insert, so the clear's notice is the only one.
    EXPECT_EQ(heard.texts, (std::vector<std::string>{"", "new#表1#"}));
    heard.texts.clear();
    box->setRichText("");
    EXPECT_EQ(box->getText(), "");
    EXPECT_EQ(box->getDisplayMarkup(), "");
    EXPECT_EQ(heard.texts, std::vector<std::string>{""});
}

TEST_F(RichEdit, KeyboardTypingShowsAndTellsTheWholeText) {
    ASSERT_TRUE(box->getTextField()->attachWithIME());
    for (const char* ch : {"a", "b", "c"}) ime().type(ch);
    EXPECT_EQ(box->getText(), "abc");
    EXPECT_EQ(box->getDisplayMarkup(), "abc");
    // Each key brings one notice holding the whole text so far, not just the new character.
    EXPECT_EQ(heard.texts, (std::vector<std::string>{"a", "ab", "abc"}));

    // A run with a line feed: the head is added, the rest dropped, the keyboard goes.
    box->setRichText("ab");
    ime().type("cd\nef");
    EXPECT_EQ(box->getText(), "abcd");
    EXPECT_EQ(box->getDisplayMarkup(), "abcd");
    EXPECT_EQ(heard.texts.back(), "abcd");
    EXPECT_FALSE(keyboardOpen());

    // Typed emotion codes are converted once whole.
    box->setRichText("");
    // The line feed above closed the keyboard, so the field must be attached again before it can
    // take keys.
    box->getTextField()->attachWithIME();
    for (const char* ch : {"#", "表", "5", "#"}) ime().type(ch);
    EXPECT_EQ(box->getDisplayMarkup(), anim("5"));
}

TEST_F(RichEdit, KeyboardDeletionRebuildsFromWhatIsLeft) {
    box->setRichText("ab#表3#");
    box->getTextField()->attachWithIME();
    heard.texts.clear();
    // Without its closing sign the code is no longer valid, so the animation disappears and the
    // remaining characters show as plain text.
    ime().deleteBackward();  // the closing "#"
    EXPECT_EQ(box->getText(), "ab#表3");
    EXPECT_EQ(box->getDisplayMarkup(), "ab#表3");
    EXPECT_EQ(animations(), 0u);
    ime().deleteBackward(3);  // "3", "表", "#"
    EXPECT_EQ(box->getText(), "ab");
    ime().deleteBackward(2);
    EXPECT_EQ(box->getText(), "");
    EXPECT_EQ(box->getDisplayMarkup(), "");
    // One notice for each deleted character, even when several go in one call. 表 leaves as a
    // whole, never as single bytes.
    EXPECT_EQ(heard.texts, (std::vector<std::string>{"ab#表3", "ab#表", "ab#", "ab", "a", ""}));
    ime().deleteBackward();  // nothing left: nothing told
    EXPECT_EQ(heard.texts.size(), 6u);
}

TEST_F(RichEdit, TapOpensTheKeyboardOnlyWhenItMovedLessThanTenSideways) {
    struct Case {
        const char* what;
        eng::Vec2 end;
        bool opens;
    };
    const eng::Vec2 start(150, 70);
    // Only the sideways distance between start and end counts, and it must stay below 10. The
    // vertical case even ends far above the box and still opens the keyboard.
    const Case cases[] = {
        {"9.9 to the right opens", {159.9f, 70}, true},
        {"10 to the right does not", {160, 70}, false},
        {"10 to the left does not", {140, 70}, false},
        {"9.9 to the left opens", {140.1f, 70}, true},
        {"a vertical drag of any length opens", {150, 300}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Closes a keyboard left open by the previous case, which would otherwise make this one
        // look as if it had opened it.
        box->getTextField()->detachWithIME();
        eng::headless::touchBegan(0, start);
        eng::headless::touchMoved(0, c.end);
        eng::headless::touchEnded(0, c.end);
        EXPECT_EQ(keyboardOpen(), c.opens);
    }
}

TEST_F(RichEdit, DisabledBoxScrollsButDoesNotOpenTheKeyboard) {
    box->setRichText(std::string(100, 'w'));  // far wider than the box
    // After the text is set the view stands at the end of the line, so the offset is negative.
    // Dragging to the right brings it back towards the start, which makes x larger.
    const eng::Vec2 end = box->getContentOffset();
    ASSERT_LT(end.x, 0);  // shows the end of the line
    box->setEnable(false);
    // A tap without movement would open an enabled box, so this is the check on setEnable(false).
    // The drag below is too long sideways to open it in either state.
    eng::headless::tap({200, 70});
    EXPECT_FALSE(keyboardOpen());
    eng::headless::drag({150, 70}, {350, 70});
    EXPECT_GT(box->getContentOffset().x, end.x);
    EXPECT_FALSE(keyboardOpen());
    box->setEnable(true);
    eng::headless::tap({200, 70});
    EXPECT_TRUE(keyboardOpen());
}

TEST_F(RichEdit, InvisibleBoxTakesNoTouches) {
    box->setVisible(false);
    eng::headless::tap({200, 70});
    EXPECT_FALSE(keyboardOpen());
}

TEST_F(RichEdit, KeyboardCoveringTheBoxMovesTheLayerUpAndBack) {
    struct Case {
        const char* what;
        std::vector<eng::Rect> shows;
        float shift;
    };
    const Case cases[] = {
        {"covering the box: up by its top minus the box's bottom", {{0, 0, 960, 200}}, 150},
        // The second finds the box at 200..240 under a keyboard up to 260: 60 more.
        {"two notices add up", {{0, 0, 960, 200}, {0, 0, 960, 260}}, 150 + 60},
        {"missing the box moves nothing", {{0, 0, 960, 30}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const eng::Rect& k : c.shows) ime().keyboardWillShow(k);
        // The shift is the keyboard's top minus the box's bottom, 200 - 50 = 150. It shows in
        // positions relative to the layer, so the children are moved and not the layer itself.
        EXPECT_EQ(box->getPosition(), eng::Vec2(100, 50 + c.shift));
        EXPECT_EQ(other->getPosition(), eng::Vec2(10, 300 + c.shift));
        // One hide takes back the sum of all shifts, 210 in the case with two notices.
        ime().keyboardWillHide();
        EXPECT_EQ(box->getPosition(), eng::Vec2(100, 50));
        EXPECT_EQ(other->getPosition(), eng::Vec2(10, 300));
    }
}

TEST_F(RichEdit, BoxLeavingWhileShiftedPutsTheLayerBack) {
    ime().keyboardWillShow({0, 0, 960, 200});
    ASSERT_EQ(other->getPosition(), eng::Vec2(10, 450));
    box->getTextField()->attachWithIME();
    // Removal must undo the shift straight away, as the box won't be there to hear the keyboard
    // hide. From here box may no longer be used after a step.
    box->removeFromParent();
    EXPECT_EQ(other->getPosition(), eng::Vec2(10, 300));
    eng::headless::step();  // the box is gone
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(QNRichEdit).name()), 0u);
    EXPECT_EQ(ime().getAttachedField(), nullptr);
    // The late hide must not move the layer down a second time.
    ime().keyboardWillHide();
    EXPECT_EQ(other->getPosition(), eng::Vec2(10, 300));
}

TEST_F(RichEdit, PlayersTextShowsNoLinks) {
    // A link code typed or pasted by a player is shown as nothing touchable.
    std::string link = std::string(1, static_cast<char>(RICHTEXT_LINK_BEGIN)) + "xx";
    box->insertText(link);
    EXPECT_FALSE(box->getDisplay()->areLinksAllowed());
    EXPECT_TRUE(box->getDisplay()->getLinks().empty());
}

TEST_F(RichEdit, KeyboardMovesTheNearestLayerAboveTheBoxNotAPlainNodeBetween) {
    eng::Node* holder = eng::Node::create();
    holder->setPosition(0, 20);
    layer->addChild(holder);
    QNRichEdit* inner = QNRichEdit::create(eng::Size(100, 30));
    inner->setPosition(400, 0);  // world y 20..50
    holder->addChild(inner);
    eng::Node* sibling = eng::Node::create();
    holder->addChild(sibling);
    box->setVisible(false);
    box->setPosition(100, 500);  // out of the keyboard's way
    ime().keyboardWillShow({0, 0, 960, 100});
    // Both boxes ask; only the inner one is covered: the layer's children move up by 80.
    EXPECT_EQ(holder->getPosition(), eng::Vec2(0, 100));
    EXPECT_EQ(other->getPosition(), eng::Vec2(10, 380));
    EXPECT_EQ(inner->getPosition(), eng::Vec2(400, 0));
    EXPECT_EQ(sibling->getPosition(), eng::Vec2(0, 0));
    ime().keyboardWillHide();
    EXPECT_EQ(holder->getPosition(), eng::Vec2(0, 20));
    EXPECT_EQ(other->getPosition(), eng::Vec2(10, 300));
}
