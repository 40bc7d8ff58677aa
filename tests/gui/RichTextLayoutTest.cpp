/*
 * Checks where a rich text puts its labels, pictures and animations, how large the block becomes,
 * and which taps on links run a script. Layout tests create the text straight from markup and read
 * its children and sizes; link tests place it through the fixture, step the engine and tap at
 * scene coordinates. The expected numbers rest on size 20 giving lines of 25, with 10 points for a
 * Latin letter and 20 for a Chinese character.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "MarkupBuilder.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Sprite.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

using gui_test::MarkupBuilder;

namespace {

const std::string kHan = "\xE5\xAD\x97";  // one CJK character: 20 points wide at size 20

// The result takes 3 bytes but 20 points per character, so han(10) is 30 bytes long and 200 points
// wide.
std::string han(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kHan;
    return s;
}

// Labels come back in the order of the children, which the tests rely on when they take the first
// and second run by index.
std::vector<QNLableTTF*> labelsOf(const RichText* t) {
    std::vector<QNLableTTF*> out;
    for (eng::Node* n : t->getChildren())
        if (auto* l = dynamic_cast<QNLableTTF*>(n)) out.push_back(l);
    return out;
}

class RichTextLayout : public gui_test::GuiFixture {};

} // namespace

TEST_F(RichTextLayout, BlockSizeFollowsLinesAndWrapping) {
    struct Case {
        const char* what;
        std::string markup;
        int width;
        float contentWidth, contentHeight;
        size_t labels;
    };
    // The character that reaches the width starts a new piece. With 10 at width 200 the first
    // label has 9 (180 points) and the tenth ends exactly on 200, so it stays on the line. With 11
    // the second label is 40 wide, 180 + 40 passes 200, and it moves down. With 30 the pieces are
    // 9, 9, 9 and 3, four lines or 100 points, in two labels. Once wrapped, the block is as wide
    // as the wrap width.
    const Case cases[] = {
        {"empty markup is one empty line", "", 400, 0, 25, 0},
        {"a trailing line break adds an empty line", "ab\n", 400, 20, 50, 1},
        {"CR LF is two breaks", "a\r\nb", 400, 10, 75, 2},
        {"CR alone breaks", "a\rb", 400, 10, 50, 2},
        {"a character reaching the width exactly wraps, its label ends on the width and stays", han(10), 200, 200,
         25, 2},
        {"one character more makes a second line", han(11), 200, 200, 50, 2},
        {"narrower wrapping gives more lines", han(30), 200, 200, 100, 2},
        {"the same text at the default width", han(30), 400, 400, 50, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RichText* t = RichText::create(c.markup.data(), static_cast<int>(c.markup.size()));
        // The width is left alone for the default, so those cases also check what a new text
        // starts with.
        if (c.width != RichText::kDefaultWrapWidth) t->setWidth(c.width);
        EXPECT_EQ(t->getContentSize(), eng::Size(c.contentWidth, c.contentHeight));
        EXPECT_EQ(t->getHeight(), static_cast<int>(c.contentHeight));
        EXPECT_EQ(labelsOf(t).size(), c.labels);
    }
}

TEST_F(RichTextLayout, ExactWidthLabelStaysOnTheLineCentredOnIt) {
    std::string m = han(10);
    RichText* t = RichText::create(m.data(), static_cast<int>(m.size()));
    t->setWidth(200);
    auto labels = labelsOf(t);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->getString(), han(9));
    // The anchor is the middle of the left edge, so y is the centre of the line: half of 25,
    // rounded up to 13. The second label starts after nine characters, at 9 x 20 = 180.
    EXPECT_EQ(labels[0]->getPosition(), eng::Vec2(0, 13));
    EXPECT_EQ(labels[1]->getString(), kHan);
    EXPECT_EQ(labels[1]->getPosition(), eng::Vec2(180, 13));
    EXPECT_EQ(labels[0]->getAnchorPoint(), eng::Vec2(0, 0.5f));
}

// At width 100 the fifth character reaches the limit, so pieces hold four. The first two share a
// label joined by a line feed; the rest, 80 points wide, does not fit beside it and becomes the
// second label.
TEST_F(RichTextLayout, WrappedLinesOfOneRunBecomeOneLabelWithLineFeeds) {
    std::string m = han(12);
    RichText* t = RichText::create(m.data(), static_cast<int>(m.size()));
    t->setWidth(100);
    auto labels = labelsOf(t);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->getString(), han(4) + "\n" + han(4));
    EXPECT_EQ(labels[1]->getString(), han(4));
    // The two-line label counts as one line of its own height (50).
    EXPECT_EQ(t->getHeight(), 75);
    // Positions count from the bottom of the 75-point block: the tall label covers 25 to 75 with
    // its centre at 50, and the last line covers 0 to 25 with its centre rounded to 13.
    EXPECT_EQ(labels[0]->getPosition(), eng::Vec2(0, 50));
    EXPECT_EQ(labels[1]->getPosition(), eng::Vec2(0, 13));
}

TEST_F(RichTextLayout, ImageWiderThanTheRestGoesToANewLineEvenFromAnEmptyOne) {
    std::string m = MarkupBuilder().image("gui/wide500.png").str();
    RichText* t = RichText::create(m.data(), static_cast<int>(m.size()));
    ASSERT_EQ(t->getChildrenCount(), 1u);
    // The empty first line keeps its height of 25, and the picture stands on the second, which
    // makes 50. The width is the wrap width of 400, not the picture's 500.
    EXPECT_EQ(t->getContentSize(), eng::Size(400, 50));
    EXPECT_EQ(t->getChildren()[0]->getPosition(), eng::Vec2(0, 13));
}

TEST_F(RichTextLayout, TallImageSetsTheLineHeightAndEverythingCentresOnIt) {
    std::string m = MarkupBuilder().text("ab").image("gui/face60.png").text("cd").str();
    RichText* t = RichText::create(m.data(), static_cast<int>(m.size()));
    ASSERT_EQ(t->getChildrenCount(), 3u);
    EXPECT_EQ(t->getContentSize(), eng::Size(100, 60));
    // The letters "ab" take 20 points and the picture 60, so the pieces start at 0, 20 and 80 and
    // end at 100. All share y = 30, half of the 60-point line, labels included.
    const float xs[] = {0, 20, 80};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(t->getChildren()[i]->getPosition(), eng::Vec2(xs[i], 30)) << i;
    EXPECT_NE(dynamic_cast<eng::Sprite*>(t->getChildren()[1]), nullptr);
}

TEST_F(RichTextLayout, StylesApplyWhileOnTopAndPopBack) {
    std::string m = MarkupBuilder()
                        .background(128, 0, 255)
                        .color(1, 2, 3)
                        .stroke(4, 5, 6, 7, 2)
                        .size(40)
                        .text("a")
                        .code(RICHTEXT_SIZE_POP)
                        .code(RICHTEXT_STROKE_POP)
                        .code(RICHTEXT_COLOR_POP)
                        .code(RICHTEXT_BGCOLOR_POP)
                        .text("b")
                        .str();
    RichText* t = RichText::create(m.data(), static_cast<int>(m.size()));
    auto labels = labelsOf(t);
    ASSERT_EQ(labels.size(), 2u);
    const QNLableTTF* a = labels[0];
    // Channels become fractions, 128 / 255 being about 0.502. The background code carries no alpha
    // and gets 0.8, whereas the stroke brings its own, here 7.
    EXPECT_NEAR(a->getBgColor().r, 0.502f, 0.001f);
    EXPECT_EQ(a->getBgColor().g, 0.0f);
    EXPECT_EQ(a->getBgColor().b, 1.0f);
    EXPECT_FLOAT_EQ(a->getBgColor().a, 0.8f);
    EXPECT_EQ(a->getTextColor(), eng::Color4B(1, 2, 3, 255));
    EXPECT_EQ(a->getOutlineSize(), 2);
    EXPECT_EQ(a->getOutlineColor(), eng::Color4B(4, 5, 6, 7));
    EXPECT_EQ(a->getFontSize(), 40.0f);
    EXPECT_EQ(a->getFontName(), "fonts/FZHei-B01S.ttf");
    const QNLableTTF* b = labels[1];
    // After the pops the background is fully transparent again, and the second label has the
    // default style throughout.
    EXPECT_EQ(b->getBgColor(), eng::Color4F(0, 0, 0, 0));
    EXPECT_EQ(b->getTextColor(), eng::Color4B(255, 255, 255, 255));
    EXPECT_EQ(b->getOutlineSize(), 0);
    EXPECT_EQ(b->getFontSize(), 20.0f);
    EXPECT_EQ(t->getHeight(), 50);  // size 40 makes a line of 50
}

TEST_F(RichTextLayout, FontCodeSwitchesTheFontFile) {
    std::string m = MarkupBuilder().font(FontStyle::FONT_LISHU).text("a").code(RICHTEXT_FONT_POP).text("b").str();
    RichText* t = RichText::create(m.data(), static_cast<int>(m.size()));
    auto labels = labelsOf(t);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0]->getFontName(), "fonts/FZLiShu-S01S.ttf");
    EXPECT_EQ(labels[1]->getFontName(), "fonts/FZHei-B01S.ttf");
}

TEST_F(RichTextLayout, AnimationIsAskedForWithItsFilesAndCentredOnItsHalfWidth) {
    std::vector<RichText::AnimationRequest> asked;
    // The layout uses the frame size written here, as the plain node has no size of its own.
    // Requests are copied into the local list, so the maker must not run after this test.
    RichText::setAnimationMaker([&](const RichText::AnimationRequest& r, eng::Size& frame) {
        asked.push_back(r);
        frame = eng::Size(40, 50);
        return eng::Node::create();
    });
    std::string m = MarkupBuilder().text("a").animation("emotion", "e01").str();
    RichText* t = RichText::create(m.data(), static_cast<int>(m.size()));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].texturePath, "animation/emotion.png");
    EXPECT_EQ(asked[0].plistPath, "animation/emotion.plist");
    EXPECT_EQ(asked[0].descriptionPath, "animation/emotion.xml");
    EXPECT_EQ(asked[0].action, "e01");
    ASSERT_EQ(t->getChildrenCount(), 2u);
    // An animation is placed by its centre, unlike a label: x is the 10 points of "a" plus half of
    // the 40-point frame, and y is half of the 50-point line. The content width is 10 + 40.
    EXPECT_EQ(t->getChildren()[1]->getPosition(), eng::Vec2(10 + 20, 25));
    EXPECT_EQ(t->getContentSize(), eng::Size(50, 50));
}

TEST_F(RichTextLayout, KeepsItsOwnCopyOfTheMarkup) {
    auto buf = std::make_unique<std::string>(han(30));
    RichText* t = RichText::create(buf->data(), static_cast<int>(buf->size()));
    buf.reset();  // the caller's buffer is gone; a new layout must not read it
    // The new width forces a layout after the buffer is gone; 30 characters at 200 give four lines
    // again.
    t->setWidth(200);
    EXPECT_EQ(t->getHeight(), 100);
    EXPECT_EQ(t->getMarkup(), han(30));
}

TEST_F(RichTextLayout, TwoLinksEachRunTheirOwnScriptAndOtherTouchesPassThrough) {
    std::string m = MarkupBuilder().text("x").linkBegin("S1").text("AA").linkEnd().text("y").linkBegin("S2").text("BB")
                        .linkEnd().str();
    RichText* t = place(m);
    eng::headless::step();
    ASSERT_EQ(t->getLinks().size(), 2u);
    struct Case {
        const char* what;
        eng::Vec2 at;
        std::vector<std::string> scripts;
    };
    // The points fit a block whose bottom-left corner is at (100, 100): "x" covers 100 to 110,
    // "AA" 110 to 130, "y" 130 to 140 and "BB" 140 to 160, on a line from 100 to 125. So x = 145
    // hits the second link, but at y = 130 it is above the line.
    const Case cases[] = {
        {"on the second link", {145, 112}, {"S2"}},
        {"on the first link", {115, 105}, {"S1"}},
        {"on text outside both", {105, 112}, {}},
        {"beside the block", {300, 112}, {}},
        {"above the line", {145, 130}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Scripts gather across taps, so the list is emptied to leave each case only its own.
        scripts.clear();
        eng::headless::tap(c.at);
        EXPECT_EQ(scripts, c.scripts);
    }
}

TEST_F(RichTextLayout, LinksSwitchedOffLeaveThePlainText) {
    std::string m = MarkupBuilder().linkBegin("S1").text("AA").linkEnd().str();
    RichText* t = place(m);
    // Switched off after the text was laid out with its link, so the setter has to take the
    // existing link away while the label stays.
    t->setLinksAllowed(false);
    eng::headless::step();
    EXPECT_TRUE(t->getLinks().empty());
    ASSERT_EQ(labelsOf(t).size(), 1u);
    EXPECT_EQ(labelsOf(t)[0]->getString(), "AA");
    eng::headless::tap({105, 112});
    EXPECT_TRUE(scripts.empty());
}

TEST_F(RichTextLayout, ShortPayloadRunsNothing) {
    // The payload is written as given, without what linkBegin() adds. The tap still lands on the
    // link, but two bytes are too short to yield a script, and this is logged.
    std::string m = MarkupBuilder().rawLinkBegin("ab").text("AA").linkEnd().str();
    place(m);
    eng::headless::step();
    eng::LogCapture log;
    eng::headless::tap({105, 112});
    EXPECT_TRUE(scripts.empty());
    EXPECT_TRUE(log.contains("nothing run"));
}

TEST_F(RichTextLayout, LinkScriptMayReplaceTheTextAndRemoveIt) {
    std::string m = MarkupBuilder().linkBegin("S1").text("AA").linkEnd().str();
    RichText* t = place(m);
    eng::headless::step();
    // Runs in the middle of handling the touch. The text must therefore have finished with its
    // payload and its own members, or hold copies, before it calls the script.
    onScript = [&] {
        t->setText("gone", 4);  // frees the payload the touch came from
        t->removeFromParent();
    };
    eng::headless::tap({105, 112});
    EXPECT_EQ(scripts, std::vector<std::string>{"S1"});
    // One more frame after the removal, so that work still pending on the removed text would show.
    eng::headless::step();
}

TEST_F(RichTextLayout, InvisibleTextTakesNoTouch) {
    std::string m = MarkupBuilder().linkBegin("S1").text("AA").linkEnd().str();
    eng::Node* holder = eng::Node::create();
    scene->addChild(holder);
    RichText* t = place(m);
    // Removal gives up the parent's reference, so this one keeps the text alive until the holder
    // has taken it over; the release below then balances it.
    t->retain();
    t->removeFromParentAndCleanup(false);
    holder->addChild(t);
    t->release();
    // Only the holder is hidden and the text's own flag stays on, so the touch check has to take
    // the ancestors into account.
    holder->setVisible(false);
    eng::headless::step();
    eng::headless::tap({105, 112});
    EXPECT_TRUE(scripts.empty());
}
