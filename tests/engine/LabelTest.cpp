// Labels: creation rules of the three kinds, line layout, content size and drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "eng/BMFont.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Label.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"

using namespace eng;

namespace {
// The trailing slash matters, since the parsing test appends a relative path directly to this
// string.
const std::string kFixtures = VELMORA_FIXTURES "/engine/";

// Tests that load fonts by relative path call this first, so "fonts/..." is looked up in the
// fixture directory.
void useFixtureResources() { FileUtils::getInstance()->setSearchPaths({kFixtures}); }

std::vector<std::string> lineTexts(const Label* l) {
    std::vector<std::string> out;
    for (const auto& line : l->getLines()) out.push_back(line.text);
    return out;
}

// A valid starting configuration; tests change a single field of it to reach the case they need.
TTFConfig hei(float size) {
    TTFConfig c;
    c.fontFilePath = "fonts/FZHei-B01S.ttf";
    c.fontSize = size;
    return c;
}
} // namespace

// ---- layout ----------------------------------------------------------------------------

struct LayoutCase {
    const char* what;
    std::string text;
    float maxLineWidth;  // 0 = none
    std::vector<std::string> lines;
    Size size;
};

TEST(LabelLayout, LinesAndContentSizeFollowTheTextAtSize20) {
    const LayoutCase cases[] = {
        {"empty text is 0 x 0", "", 0, {}, {0, 0}},
        {"ASCII line", "abc", 0, {"abc"}, {30, 25}},
        {"CJK counts the whole size", "\xE4\xB8\xAD\xE6\x96\x87" "ab", 0, {"\xE4\xB8\xAD\xE6\x96\x87" "ab"}, {60, 25}},
        {"line feed gives a line", "ab\ncdef", 0, {"ab", "cdef"}, {40, 50}},
        {"trailing line feed leaves an empty line", "a\n", 0, {"a", ""}, {10, 50}},
        {"a lone line feed is two empty lines", "\n", 0, {"", ""}, {0, 50}},
        {"reaching the width exactly stays", "abcdef", 30, {"abc", "def"}, {30, 50}},
        {"crossing the width wraps before that character", "abcdef", 25, {"ab", "cd", "ef"}, {20, 75}},
        {"ideographs wrap one by one", "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 30,
         {"\xE4\xB8\xAD", "\xE6\x96\x87", "\xE5\xAD\x97"}, {20, 75}},
        {"a character wider than the width keeps a line", "ab", 5, {"a", "b"}, {10, 50}},
        {"line feeds and wrapping together", "abc\nd", 20, {"ab", "c", "d"}, {20, 75}},
        {"a space can start a wrapped line", "ab cd", 20, {"ab", " c", "d"}, {20, 75}},
    };
    for (const auto& c : cases) {
        Label* l = Label::createWithSystemFont(c.text, "FZHei-B01S", 20);
        ASSERT_NE(l, nullptr) << c.what;
        // With a limit of 30, three characters fill the line exactly and stay. With 25, the third
        // would reach 30 and starts a new line. The content width is then 20, the widest line, and
        // not the limit.
        l->setMaxLineWidth(c.maxLineWidth);
        EXPECT_EQ(lineTexts(l), c.lines) << c.what;
        EXPECT_EQ(l->getContentSize(), c.size) << c.what;
    }
}

TEST(LabelLayout, FixedWidthWrapsWithUnlimitedHeightAndIsTheContentWidth) {
    Label* l = Label::createWithSystemFont("abcdefgh", "FZHei-B01S", 20);
    // Three characters take 30 of the 35 and a fourth would need 40, so eight characters give
    // three lines, 3 x 25 = 75 high. Unlike a maximum line width, a fixed width becomes the
    // content width even though no line fills it.
    l->setWidth(35);
    EXPECT_EQ(lineTexts(l), (std::vector<std::string>{"abc", "def", "gh"}));
    EXPECT_EQ(l->getContentSize(), Size(35, 75));
    l->setString("abcdefghijkl");
    EXPECT_EQ(l->getContentSize(), Size(35, 100)) << "a longer text grows in height only";
    // Zero takes the fixed width away again, so all twelve characters return to one line of 120.
    l->setWidth(0);
    EXPECT_EQ(l->getContentSize(), Size(120, 25));
}

TEST(LabelLayout, AlignmentPlacesLinesInsideTheBox) {
    struct Case { TextHAlignment h; TextVAlignment v; float x0, y0, x1, y1; };
    // Text "abc\na" in a 100 x 100 box: lines 30 and 10 wide, 50 high together.
    const Case cases[] = {
        {TextHAlignment::Left, TextVAlignment::Top, 0, 75, 0, 50},
        {TextHAlignment::Center, TextVAlignment::Center, 35, 50, 45, 25},
        {TextHAlignment::Right, TextVAlignment::Bottom, 70, 25, 90, 0},
    };
    for (const auto& c : cases) {
        // Line positions are lower left corners with y pointing up. Centred, the first line starts
        // at (100 - 30) / 2 = 35 and the second at (100 - 10) / 2 = 45. The block of 50 leaves 25
        // below it, so the lines sit at y = 50 and y = 25.
        Label* l = Label::createWithSystemFont("abc\na", "x", 20, Size(100, 100), c.h, c.v);
        ASSERT_EQ(l->getLines().size(), 2u);
        EXPECT_EQ(l->getContentSize(), Size(100, 100));
        EXPECT_EQ(l->getLines()[0].x, c.x0);
        EXPECT_EQ(l->getLines()[0].y, c.y0);
        EXPECT_EQ(l->getLines()[1].x, c.x1);
        EXPECT_EQ(l->getLines()[1].y, c.y1);
    }
}

TEST(LabelLayout, OutlineAndColourLeaveTheSizeAlone) {
    Label* l = Label::createWithSystemFont("ab", "FZHei-B01S", 20);
    l->enableOutline(Color4B(0, 0, 0, 255), 2);
    l->setTextColor(Color4B(255, 0, 0, 255));
    EXPECT_EQ(l->getContentSize(), Size(20, 25));
    EXPECT_EQ(l->getOutlineSize(), 2);
    // A negative outline width is stored as 0, so it also switches off the outline set before.
    l->enableOutline(Color4B(0, 0, 0, 255), -3);
    EXPECT_EQ(l->getOutlineSize(), 0);
}

TEST(LabelLayout, BoundingBoxFollowsAnchorPositionAndScale) {
    Label* l = Label::createWithSystemFont("abcd", "FZHei-B01S", 20);
    EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
    l->setPosition(100, 50);
    l->setScale(2);
    // The unscaled label is 40 x 25 and doubles to 80 x 50. Scaling works around the centred
    // anchor at (100, 50), which puts the left edge at 60 and the bottom at 25.
    EXPECT_EQ(l->getBoundingBox(), Rect(60, 25, 80, 50));
}

TEST(LabelLayout, MalformedUtf8NeitherCrashesNorLosesTheRest) {
    // The samples include a cut sequence, an overlong form, a surrogate, lone continuation bytes
    // and a value above U+10FFFF. The one with zero bytes needs an explicit length, or it would
    // end at the first zero.
    const std::string texts[] = {"\xFF", "a\xE4\xB8", "\xC0\xAF" "b", "\xED\xA0\x80", std::string("\0\n\0", 3),
                                 "\x80\x80\x80\x80", "\xF4\x90\x80\x80" "z"};
    for (const auto& t : texts) {
        Label* l = Label::createWithSystemFont(t, "FZHei-B01S", 20);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getString(), t) << "the text is kept as given";
        EXPECT_GT(l->getContentSize().width, 0);
    }
    Label* l = Label::createWithSystemFont("a\xFF" "b", "FZHei-B01S", 20);
    EXPECT_EQ(l->getStringLength(), 3u);
    // The bad byte counts as one character as wide as an ideograph: 10 + 20 + 10 = 40.
    EXPECT_EQ(l->getContentSize(), Size(40, 25)) << "one replacement character, drawn wide";
}

// ---- kinds -----------------------------------------------------------------------------

TEST(TtfLabel, RefusedWhenTheFileIsNotFoundOrTheSizeIsNotAboveZero) {
    useFixtureResources();
    struct Case { const char* what; std::string file; float size; const char* logged; };
    const Case cases[] = {
        {"missing file", "fonts/FZLiShu-S01S.ttf", 20, "not found"},
        {"empty path", "", 20, "not found"},
        {"size 0", "fonts/FZHei-B01S.ttf", 0, "not above 0"},
        {"negative size", "fonts/FZHei-B01S.ttf", -5, "not above 0"},
        {"NaN size", "fonts/FZHei-B01S.ttf", NAN, "not above 0"},
        {"infinite size", "fonts/FZHei-B01S.ttf", INFINITY, "not above 0"},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so a message logged by an earlier case cannot satisfy the
        // check of this one.
        LogCapture cap;
        TTFConfig cfg = hei(c.size);
        // Each row sets both path and size and spoils only one of them, so the logged reason is
        // tied to that field. Infinity is refused with the same message, although a plain
        // comparison with 0 would let it pass.
        cfg.fontFilePath = c.file;
        EXPECT_EQ(Label::createWithTTF(cfg, "x"), nullptr) << c.what;
        EXPECT_TRUE(cap.contains(c.logged)) << c.what;
    }
}

TEST(TtfLabel, FoundFileGivesALabelMeasuredByItsFamily) {
    useFixtureResources();
    TTFConfig cfg = hei(20);
    cfg.outlineSize = 1;
    // The last argument is the maximum line width. "ab" takes 20 and the ideograph would bring the
    // line to 40, past 25, so it moves to a second line. The outline of 1 adds nothing to the
    // size.
    Label* l = Label::createWithTTF(cfg, "ab\xE4\xB8\xAD", TextHAlignment::Left, 25);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getLabelType(), Label::Type::TTF);
    EXPECT_EQ(l->getOutlineSize(), 1);
    EXPECT_EQ(lineTexts(l), (std::vector<std::string>{"ab", "\xE4\xB8\xAD"}));
    EXPECT_EQ(l->getContentSize(), Size(20, 50));
}

TEST(SystemFontLabel, AnyNameWorksWithTheSameMetrics) {
    for (const char* name : {"FZHei-B01S", "FZLiShu-S01S", "No Such Font", ""}) {
        Label* l = Label::createWithSystemFont("a\xE4\xB8\xAD", name, 20);
        ASSERT_NE(l, nullptr) << name;
        // One ASCII character and one ideograph, 10 + 20, whatever the name. An unknown or empty
        // name is neither refused nor replaced, since getFontName returns it as given.
        EXPECT_EQ(l->getContentSize(), Size(30, 25)) << name;
        EXPECT_EQ(l->getFontName(), name);
    }
}

// Unlike a TTF label, a system font label is still created for a bad size; it only measures as
// empty. NaN has to be caught as well, or it would spread into the content size.
TEST(SystemFontLabel, SizeNotAboveZeroMeasuresNothing) {
    for (float size : {0.0f, -20.0f, NAN}) {
        Label* l = Label::createWithSystemFont("abc", "FZHei-B01S", size);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->getContentSize(), Size(0, 0));
    }
}

TEST(BMFontLabel, WidthsComeFromAdvancesAndKerningOfTheFntFile) {
    useFixtureResources();
    Label* l = Label::createWithBMFont("fonts/digits.fnt", "10");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getLabelType(), Label::Type::BMFont);
    // '1' 14 + '0' 22 - kerning 3; line height 36.
    EXPECT_EQ(l->getContentSize(), Size(33, 36));
    l->setString("-1\n0");
    // Two lines of 36 make 72, and the width is that of the wider line, "-1".
    EXPECT_EQ(l->getContentSize(), Size(30, 72));
    l->setString("1x1");
    // Only the two '1' glyphs count, 14 + 14. The unknown character is skipped without a
    // replacement, in contrast to the wide one used for malformed bytes in system font labels.
    EXPECT_EQ(l->getContentSize(), Size(28, 36)) << "a missing glyph takes no room";
    l->setString("");
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
}

TEST(BMFontLabel, NullWhenTheFileIsMissingOrUnreadable) {
    useFixtureResources();
    // Each row fails at another point: finding the file, recognising its form, finding its page
    // picture, and reading its content. The logged text tells these cases apart, since the result
    // is null in all of them.
    struct Case { const char* file; const char* logged; };
    const Case cases[] = {
        {"fonts/number1.fnt", "not found"},
        {"fonts/binary.fnt", "binary form"},
        {"fonts/nopage.fnt", "page picture missing.png not found"},
        {"fonts/FZHei-B01S.ttf", "no common line"},
    };
    for (const auto& c : cases) {
        LogCapture cap;
        EXPECT_EQ(Label::createWithBMFont(c.file, "1"), nullptr) << c.file;
        EXPECT_TRUE(cap.contains(c.logged)) << c.file;
    }
}

TEST(BMFontLabel, TheFontIsParsedOncePerFileAndDroppedAtReset) {
    useFixtureResources();
    Label* a = Label::createWithBMFont("fonts/digits.fnt", "1");
    Label* b = Label::createWithBMFont("fonts/digits.fnt", "0");
    ASSERT_TRUE(a && b);
    // Compares pointers: both labels share one font object instead of holding equal copies.
    EXPECT_EQ(a->getBMFont(), b->getBMFont());
    // A weak pointer watches the font without keeping it alive. It expires only if the reset lets
    // go of both the labels and the cached font, and a and b must not be used after that.
    std::weak_ptr<const BMFont> weak = BMFont::load("fonts/digits.fnt");
    Director::getInstance()->reset();
    EXPECT_TRUE(weak.expired());
}

// ---- .fnt parsing ----------------------------------------------------------------------

TEST(BMFontParse, ReadsTheFieldsOfTheTextForm) {
    // Reads by full path, so this test does not need the search paths to be set.
    auto text = FileUtils::getInstance()->getStringFromFile(kFixtures + "fonts/digits.fnt");
    ASSERT_TRUE(text);
    std::string error;
    auto f = BMFont::parse(*text, &error);
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->getFace(), "Digits Test");
    EXPECT_EQ(f->getSize(), 32);
    EXPECT_EQ(f->getLineHeight(), 36);
    EXPECT_EQ(f->getBase(), 29);
    EXPECT_EQ(f->getPages(), std::vector<std::string>{"digits.png"});
    EXPECT_EQ(f->glyphCount(), 4u);
    const BMFont::Glyph* one = f->glyph(U'1');
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->x, 20);
    EXPECT_EQ(one->width, 12);
    EXPECT_EQ(one->xoffset, 2);
    EXPECT_EQ(one->yoffset, 3);
    EXPECT_EQ(one->xadvance, 14);
    // Kerning belongs to an ordered pair: '1' followed by '0' moves closer by 3, while the reverse
    // order has no entry and gives 0.
    EXPECT_EQ(f->kerning(U'1', U'0'), -3);
    EXPECT_EQ(f->kerning(U'0', U'1'), 0);
    EXPECT_EQ(f->glyph(U'9'), nullptr);
}

TEST(BMFontParse, FilesBreakingARuleAreRefusedWithTheReason) {
    // A valid start for the rows about chars and kernings, so the line appended to it is the only
    // one that can be at fault.
    const std::string common = "common lineHeight=36 base=29 pages=1\npage id=0 file=\"p.png\"\n";
    // The reason is matched as part of the error, so the wording around it may change. The row
    // with id 1114112 tests the first value past U+10FFFF, which is 1114111.
    struct Case { const char* what; std::string text; const char* reason; };
    const Case cases[] = {
        {"empty", "", "no common line"},
        {"no common line", "page id=0 file=\"p.png\"\n", "no common line"},
        {"line height 0", "common lineHeight=0 pages=1\npage id=0 file=\"p.png\"\n", "lineHeight must be above 0"},
        {"number with junk", "common lineHeight=3x pages=1\n", "bad value of lineHeight"},
        {"number out of int range", "common lineHeight=99999999999 pages=1\n", "bad value of lineHeight"},
        {"unclosed quote", "info face=\"abc\n" + common, "unclosed quote"},
        {"no page", "common lineHeight=36 base=29\n", "no page"},
        {"announced pages missing", "common lineHeight=36 pages=2\npage id=0 file=\"p.png\"\n", "announces 2 pages"},
        {"page gap", "common lineHeight=36\npage id=1 file=\"p.png\"\n", "page 0 missing"},
        {"page id out of range", "common lineHeight=36\npage id=5000 file=\"p.png\"\n", "page id out of range"},
        {"page without file", "common lineHeight=36\npage id=0\n", "page without a file"},
        {"char id negative", common + "char id=-1 xadvance=3\n", "char id out of range"},
        {"char id above U+10FFFF", common + "char id=1114112 xadvance=3\n", "char id out of range"},
        {"negative glyph box", common + "char id=48 width=-2\n", "negative glyph box"},
        {"char on a missing page", common + "char id=48 page=1\n", "on a missing page"},
        {"kerning id out of range", common + "kerning first=-4 second=48 amount=1\n", "kerning id out of range"},
        {"binary", "BMF\x03", "binary form"},
        {"XML", "<?xml version=\"1.0\"?><font/>", "XML form"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(BMFont::parse(c.text, &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// The announced count of 999999999 must not be used to reserve memory or be checked against the
// single glyph present. A carriage return must be dropped before values are read, or "pages=1"
// would end in junk and be refused as a bad number.
TEST(BMFontParse, CountsAndUnknownTagsAreIgnoredAndCrLfIsAccepted) {
    std::string error;
    auto f = BMFont::parse("info face=\"A B\" size=10\r\ncommon lineHeight=12 pages=1\r\npage id=0 file=\"p q.png\"\r\n"
                           "chars count=999999999\r\nfuture thing=1\r\nchar id=65 xadvance=7 extra=zz\r\n",
                           &error);
    ASSERT_TRUE(f) << error;
    // A space inside quotes belongs to the value, so fields cannot be split at spaces alone.
    EXPECT_EQ(f->getFace(), "A B");
    EXPECT_EQ(f->getPages(), std::vector<std::string>{"p q.png"});
    EXPECT_EQ(f->glyphCount(), 1u);
    EXPECT_EQ(f->glyph(U'A')->xadvance, 7);
}

// ---- drawing ---------------------------------------------------------------------------

TEST(LabelDraw, RecordsTextOverTheWorldRectWithDisplayedColourAndOpacity) {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    Node* parent = Node::create();
    parent->setPosition(10, 20);
    parent->setOpacity(128);
    // Without this the parent's opacity would stay its own and the label would be drawn with full
    // alpha.
    parent->setCascadeOpacityEnabled(true);
    s->addChild(parent);
    Label* l = Label::createWithSystemFont("abc", "FZHei-B01S", 20);
    l->setAnchorPoint(Vec2(0, 0));
    l->setPosition(100, 50);
    l->setTextColor(Color4B(255, 0, 0, 255));
    // Text colour and node colour are multiplied per channel: red stays 255, and green is 0 x 255,
    // which is 0. The alpha of 255 is scaled by the parent's 128 and ends as 128.
    l->setColor(Color3B(255, 255, 0));
    l->setGlobalZOrder(3);
    parent->addChild(l);
    Label* empty = Label::createWithSystemFont("", "FZHei-B01S", 20);
    parent->addChild(empty);
    headless::step();

    std::vector<DrawRecord> texts;
    // Keeps copies of the text records only, so anything else drawn in the frame does not affect
    // the count.
    for (const auto& r : Director::getInstance()->getRenderer().records())
        if (r.kind == DrawRecord::Kind::Text) texts.push_back(r);
    ASSERT_EQ(texts.size(), 1u) << "an empty label draws nothing";
    EXPECT_EQ(texts[0].node, l);
    EXPECT_EQ(texts[0].what, "abc");
    // The parent's (10, 20) plus the label's (100, 50) gives (110, 70). With the label's anchor at
    // its lower left corner, no part of the size is subtracted.
    EXPECT_EQ(texts[0].worldRect, Rect(110, 70, 30, 25));
    EXPECT_EQ(texts[0].color, Color4B(255, 0, 0, 128));
    EXPECT_EQ(texts[0].globalZ, 3);
}
