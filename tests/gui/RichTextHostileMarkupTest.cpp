// Markup from a hostile server: every case lays out from a heap copy of exactly its bytes,
// so that a read past the end shows under the address sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "MarkupBuilder.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

using gui_test::MarkupBuilder;

namespace {

class RichTextHostileMarkup : public gui_test::GuiFixture {
protected:
    // The array has no terminator or spare byte behind the markup; only empty markup gets one
    // allocated byte, while the length passed stays 0. The array is freed on return, so the text
    // has to work from its own copy in any later layout.
    RichText* layOut(const std::string& bytes) {
        std::unique_ptr<char[]> exact(new char[bytes.size() ? bytes.size() : 1]);
        std::memcpy(exact.get(), bytes.data(), bytes.size());
        return RichText::create(exact.get(), static_cast<int>(bytes.size()));
    }
};

// Keeps the order of the children and skips pictures and animations, so a test can compare just
// the visible text.
std::vector<std::string> labelTexts(const RichText* t) {
    std::vector<std::string> out;
    for (eng::Node* n : t->getChildren())
        if (auto* l = dynamic_cast<QNLableTTF*>(n)) out.push_back(l->getString());
    return out;
}

// Every code of the markup, with values.
std::string everyCode() {
    // The five pushed styles are popped in reverse order, and the link encloses text, a picture
    // and an animation. Cutting this string at each length therefore also leaves styles pushed, a
    // link open, or the three-byte character split.
    return MarkupBuilder()
        .text("a")
        .color(1, 2, 3)
        .background(4, 5, 6)
        .size(22)
        .font("FZHei-B01S")
        .stroke(1, 2, 3, 4, 1)
        .linkBegin("S1")
        .text("\xE5\xAD\x97")
        .image("gui/dot30.png")
        .animation("emotion", "e01")
        .linkEnd()
        .code(RICHTEXT_NEWLINE)
        .code(RICHTEXT_NEWLINE_CR)
        .code(RICHTEXT_STROKE_POP)
        .code(RICHTEXT_FONT_POP)
        .code(RICHTEXT_SIZE_POP)
        .code(RICHTEXT_BGCOLOR_POP)
        .code(RICHTEXT_COLOR_POP)
        .text("z")
        .str();
}

} // namespace

TEST_F(RichTextHostileMarkup, EveryTruncationOfEveryCodeStaysInsideTheBuffer) {
    // A plain node with a fixed frame stands for the animation, so the test needs no animation
    // files.
    RichText::setAnimationMaker([](const RichText::AnimationRequest&, eng::Size& frame) {
        frame = eng::Size(10, 10);
        return eng::Node::create();
    });
    const std::string full = everyCode();
    // The bounds include both ends: n = 0 is empty markup and n = full.size() is the whole string.
    for (size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        RichText* t = layOut(full.substr(0, n));
        ASSERT_NE(t, nullptr);
        // Even a layout that stops at once is at least one line high.
        EXPECT_GE(t->getHeight(), RichText::kMinLineHeight);
    }
}

TEST_F(RichTextHostileMarkup, CodeCutShortEndsTheWalkAfterWhatCameBefore) {
    struct Case {
        const char* what;
        std::string tail;
    };
    // An integer takes eight nibbles, so five are too few. The large lengths test the comparison
    // with the bytes that remain: 2^31 and above turn negative in a signed 32-bit integer,
    // 0xFFFFFFF0 for instance becoming -16, and adding such a length to a position may wrap. A
    // comparison done carelessly would let them pass as short names.
    const Case cases[] = {
        {"colour without its channels", MarkupBuilder().code(RICHTEXT_COLOR_PUSH).nibbleByte(1).str()},
        {"background without its channels", MarkupBuilder().code(RICHTEXT_BGCOLOR_PUSH).str()},
        {"size with five nibbles", MarkupBuilder().code(RICHTEXT_SIZE_PUSH).text(std::string(5, '\0')).str()},
        {"stroke without its width", MarkupBuilder().code(RICHTEXT_STROKE_PUSH).nibbleInt(0).str()},
        {"image name longer than the rest", MarkupBuilder().code(RICHTEXT_IMAGE).nibbleInt(5).text("ab").str()},
        {"image length of 2^31 - 1", MarkupBuilder().code(RICHTEXT_IMAGE).nibbleInt(0x7FFFFFFF).text("ab").str()},
        {"link length of 2^32 - 1", MarkupBuilder().code(RICHTEXT_LINK_BEGIN).nibbleInt(0xFFFFFFFF).text("ab").str()},
        {"font length of 2^31", MarkupBuilder().code(RICHTEXT_FONT_PUSH).nibbleInt(0x80000000).str()},
        {"animation without its action", MarkupBuilder().code(RICHTEXT_ANIMATION).named("emotion").str()},
        {"animation with a huge action length",
         MarkupBuilder().code(RICHTEXT_ANIMATION).named("emotion").nibbleInt(0xFFFFFFF0).text("e").str()},
        {"length nibbles out of range", MarkupBuilder().code(RICHTEXT_IMAGE).text(std::string(8, '\xFF')).str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Has to exist before the layout, since the message is logged while the text is being
        // created.
        eng::LogCapture log;
        RichText* t = layOut("ok" + c.tail);
        EXPECT_TRUE(log.contains("runs past"));
        // The text before the broken code is kept, and nothing of the tail appears as a label, not
        // even the "ab" or "e" that follows some lengths.
        EXPECT_EQ(labelTexts(t), std::vector<std::string>{"ok"});
    }
}

TEST_F(RichTextHostileMarkup, PopsBeyondTheDefaultsKeepTheDefaults) {
    // Nothing has been pushed, so each pop meets only the default at the bottom of its stack.
    // Colour pop and link end come twice, to show that a repeated one changes nothing either.
    std::string m = MarkupBuilder()
                        .code(RICHTEXT_COLOR_POP)
                        .code(RICHTEXT_COLOR_POP)
                        .code(RICHTEXT_SIZE_POP)
                        .code(RICHTEXT_FONT_POP)
                        .code(RICHTEXT_STROKE_POP)
                        .code(RICHTEXT_BGCOLOR_POP)
                        .code(RICHTEXT_LINK_END)
                        .code(RICHTEXT_LINK_END)
                        .text("a")
                        .str();
    RichText* t = layOut(m);
    ASSERT_EQ(t->getChildrenCount(), 1u);
    auto* l = dynamic_cast<QNLableTTF*>(t->getChildren()[0]);
    ASSERT_NE(l, nullptr);
    // These are the defaults: white, size 20, the standard font and no outline. A link end without
    // a begin records no link.
    EXPECT_EQ(l->getTextColor(), eng::Color4B(255, 255, 255, 255));
    EXPECT_EQ(l->getFontSize(), 20.0f);
    EXPECT_EQ(l->getFontName(), "fonts/FZHei-B01S.ttf");
    EXPECT_EQ(l->getOutlineSize(), 0);
    EXPECT_TRUE(t->getLinks().empty());
}

TEST_F(RichTextHostileMarkup, ResourceNamesMustBeShortAndRelative) {
    int animationsAsked = 0;
    // Counts how often a maker is asked at all. It refers to a local variable, so it must not be
    // called once this test has returned.
    RichText::setAnimationMaker([&](const RichText::AnimationRequest&, eng::Size& frame) {
        ++animationsAsked;
        frame = eng::Size(10, 10);
        return eng::Node::create();
    });
    // The names cover excess length, parent steps at the start and in the middle, an absolute
    // path, a backslash and control bytes. The name with a NUL inside is built with its length of
    // 15, as the constructor would otherwise stop after "png".
    const std::string names[] = {
        std::string(300, 'a'), "../gui/dot30.png", "gui/../../etc/passwd", "/etc/passwd", "gui\\dot30.png",
        std::string("gui/dot30.png\0x", 15), "gui/\x01dot", "..", "",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        // One name goes through all three codes that load a resource. The "x" is written while the
        // unacceptable font is on top and is not shown; the pop brings the default font back for
        // "y".
        std::string m =
            MarkupBuilder().image(name).animation(name, "e01").font(name).text("x").code(RICHTEXT_FONT_POP).text("y").str();
        RichText* t = layOut(m);
        // Only the run in the default font is shown; no picture, no animation, no file outside.
        EXPECT_EQ(labelTexts(t), std::vector<std::string>{"y"});
        EXPECT_EQ(t->getChildrenCount(), 1u);
    }
    // Zero after all the names means that they are turned down before the maker is asked, not
    // after it has failed. The count of 1 below relies on this.
    EXPECT_EQ(animationsAsked, 0);
    // The same markup with acceptable names places all three.
    std::string ok = MarkupBuilder().image("gui/dot30.png").animation("emotion", "e01").text("y").str();
    EXPECT_EQ(layOut(ok)->getChildrenCount(), 3u);
    EXPECT_EQ(animationsAsked, 1);
}

TEST_F(RichTextHostileMarkup, ExtremeSizesAndWidthsStayBounded) {
    struct Case {
        const char* what;
        std::string markup;
    };
    const Case cases[] = {
        {"largest font size", MarkupBuilder().size(0x7FFFFFFF).text("ab\xE5\xAD\x97").str()},
        {"negative font size", MarkupBuilder().size(-5).text("ab").str()},
        {"zero font size", MarkupBuilder().size(0).text("ab").str()},
        {"largest stroke", MarkupBuilder().stroke(1, 2, 3, 4, 0x7FFFFFFF).text("ab").str()},
        {"negative stroke", MarkupBuilder().stroke(1, 2, 3, 4, -9).text("ab").str()},
    };
    // The checks set limits and not exact sizes, so the clamping may change as long as the width
    // stays within the default wrap width of 400 and the height between its two bounds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RichText* t = layOut(c.markup);
        EXPECT_LE(t->getContentSize().width, 400);
        EXPECT_GE(t->getHeight(), RichText::kMinLineHeight);
        EXPECT_LE(t->getHeight(), 3 * RichText::kMaxExtent);
    }
}

TEST_F(RichTextHostileMarkup, MalformedCharactersNeverSwallowCodes) {
    struct Case {
        const char* what;
        std::string markup;
        int height;
        size_t labels;
    };
    // A lead byte announces more bytes than really follow. Taking two bytes blindly after E5 would
    // swallow the line break and the "b"; the expected 50 is two lines of 25. Before a colour code
    // the break in style must survive, which gives two labels on one line. The last case passes
    // its length of 5, so that the NUL does not end the string.
    const Case cases[] = {
        {"a three-byte lead before a line break", "\xE5\nb", 50, 2},
        {"a four-byte lead at the end", "ab\xF0", 25, 1},
        {"stray continuation and impossible bytes", "\x80\xBF\xF8\xFF", 25, 1},
        {"a lead before a colour code", "\xE5" + MarkupBuilder().color(1, 2, 3).text("b").str(), 25, 2},
        {"NUL and low bytes are characters", std::string("a\0\x01\x04z", 5), 25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RichText* t = layOut(c.markup);
        EXPECT_EQ(t->getHeight(), c.height);
        EXPECT_EQ(labelTexts(t).size(), c.labels);
    }
}

TEST_F(RichTextHostileMarkup, NegativeWrapWidthCountsAsZero) {
    RichText* t = layOut("abc");
    // Changing the width lays the text out again, at a point where the buffer used by layOut() is
    // already gone.
    t->setWidth(-100);
    EXPECT_EQ(t->getWidth(), 0);
    EXPECT_GE(t->getContentSize().width, 0);
}
