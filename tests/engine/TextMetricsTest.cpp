// Font metrics, the font table and UTF-8 decoding: the numbers every label layout
// rests on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/FontMetrics.h"
#include "eng/FontTable.h"
#include "eng/FreeTypeFontMetrics.h"
#include "eng/HeadlessFontMetrics.h"
#include "eng/Label.h"
#include "eng/Log.h"
#include "eng/Utf8.h"

using namespace eng;

namespace {
// Ends with a slash, so relative resource names can be appended directly.
const std::string kFixtures = VELMORA_FIXTURES "/engine/";

// Replaces the whole list of search paths, so resource names are looked up among the fixtures
// alone.
void useFixtureResources() { FileUtils::getInstance()->setSearchPaths({kFixtures}); }
} // namespace

// ---- headless formula ------------------------------------------------------------------

struct AdvanceCase {
    const char* what;
    char32_t cp;
    float size;
    float advance;
};

// The half-width range runs from 0x20 to 0x7E inclusive. 0x1F and 0x7F lie just outside on either
// side and pin both ends, so they take the full size of 20 instead of 10.
TEST(HeadlessMetrics, AdvanceIsHalfTheSizeForPrintableAsciiAndTheWholeSizeOtherwise) {
    const AdvanceCase cases[] = {
        {"space, first printable", U' ', 20, 10},
        {"letter", U'A', 20, 10},
        {"tilde, last printable", U'~', 20, 10},
        {"DEL is not printable", 0x7F, 20, 20},
        {"control below space", 0x1F, 20, 20},
        {"line feed as a code point", U'\n', 20, 20},
        {"Latin-1 letter", 0xE9, 20, 20},
        {"CJK ideograph", 0x4E2D, 20, 20},
        {"astral emoji", 0x1F600, 20, 20},
        {"replacement character", utf8::kReplacement, 20, 20},
        {"other size, ASCII", U'x', 24, 12},
        {"other size, CJK", 0x6587, 15, 15},
    };
    HeadlessFontMetrics m;
    // Exact comparison works because the halves used here can be represented exactly in a float.
    // The case name is printed since the loop sets no trace.
    for (const auto& c : cases) EXPECT_EQ(m.advance("FZHei-B01S", c.size, c.cp), c.advance) << c.what;
}

// The factor is 1.25, so 20 gives 25 and 30 gives 37.5: the result is not rounded to whole units.
// The font name plays no part as long as it has no override.
TEST(HeadlessMetrics, LineHeightIsOneAndAQuarterOfTheSize) {
    HeadlessFontMetrics m;
    EXPECT_EQ(m.lineHeight("FZHei-B01S", 20), 25);
    EXPECT_EQ(m.lineHeight("any", 16), 20);
    EXPECT_EQ(m.lineHeight("any", 30), 37.5f);
}

TEST(HeadlessMetrics, OverrideAppliesToBothSpellingsOfTheFamilyOnly) {
    HeadlessFontMetrics m;
    // The factors are, in order, for printable ASCII, for other code points and for the line
    // height. At size 20 they give 20, 40 and 30. The override is stored under the bare family
    // name and must also be found through the path spelling.
    m.setFactors("FZLiShu-S01S", {1.0f, 2.0f, 1.5f});
    EXPECT_EQ(m.advance("FZLiShu-S01S", 20, U'a'), 20);
    EXPECT_EQ(m.advance("fonts/FZLiShu-S01S.ttf", 20, 0x4E2D), 40);
    EXPECT_EQ(m.lineHeight("fonts/FZLiShu-S01S.ttf", 20), 30);
    EXPECT_EQ(m.advance("FZHei-B01S", 20, U'a'), 10) << "other fonts keep the formula";
    m.clearOverrides();
    EXPECT_EQ(m.advance("FZLiShu-S01S", 20, U'a'), 10);
}

// The installed metrics are global state, so a test that replaces them relies on the director's
// reset to keep them from affecting later tests.
TEST(InstalledMetrics, DefaultIsHeadlessAndAResetPutsItBack) {
    auto custom = std::make_unique<HeadlessFontMetrics>();
    custom->setFactors("FZHei-B01S", {2.0f, 2.0f, 2.0f});
    // Ownership moves to the installer and custom is null afterwards, which is why the factors are
    // set first.
    FontMetrics::install(std::move(custom));
    EXPECT_EQ(FontMetrics::current().advance("FZHei-B01S", 10, U'a'), 20);
    Director::getInstance()->reset();
    // Back to the formula: 10 × 0.5 = 5 instead of the 20 given by the override.
    EXPECT_EQ(FontMetrics::current().advance("FZHei-B01S", 10, U'a'), 5);
    FontMetrics::install(nullptr);
    EXPECT_EQ(FontMetrics::current().lineHeight("FZHei-B01S", 20), 25) << "null installs the default";
}

// ---- font table ------------------------------------------------------------------------

TEST(FontTable, FamilyOfStripsTheFontsFolderAndTtfSuffixOnly) {
    EXPECT_EQ(FontTable::familyOf("fonts/FZHei-B01S.ttf"), "FZHei-B01S");
    EXPECT_EQ(FontTable::familyOf("FZHei-B01S"), "FZHei-B01S");
    // Without the fonts folder in front the suffix stays as well; the two are stripped together
    // here, and other paths are left whole.
    EXPECT_EQ(FontTable::familyOf("other/FZHei-B01S.ttf"), "other/FZHei-B01S.ttf");
    // Stripping both ends would leave an empty family name, so the input comes back unchanged.
    EXPECT_EQ(FontTable::familyOf("fonts/.ttf"), "fonts/.ttf");
    EXPECT_EQ(FontTable::familyOf(""), "");
}

// A family is looked up as fonts/<family>.ttf in the search paths. Names without such a file, the
// empty one included, end at the default, whichever way they are spelled.
TEST(FontTable, NamesResolveToResourceFilesThenTheDefault) {
    useFixtureResources();
    FontTable& t = FontTable::getInstance();
    const std::string hei = kFixtures + "fonts/FZHei-B01S.ttf";
    const FontFile def{FontTable::kDefaultPath, 0};
    struct Case { const char* name; FontFile expected; };
    const Case cases[] = {
        {"FZHei-B01S", {hei, 0}},
        {"fonts/FZHei-B01S.ttf", {hei, 0}},
        {"FZLiShu-S01S", def},
        {"fonts/FZLiShu-S01S.ttf", def},
        {"NoSuchFamily", def},
        {"", def},
    };
    for (const auto& c : cases) EXPECT_EQ(t.resolve(c.name), c.expected) << c.name;
}

// Resolution tries the configured file first, then the resource file, then the default. Configured
// entries are keyed by family, so one set under the bare name is found through the path spelling
// and the other way round.
TEST(FontTable, ConfiguredFamilyWinsAndAMissingConfiguredFileFallsThrough) {
    useFixtureResources();
    FontTable& t = FontTable::getInstance();
    t.setFont("FZLiShu-S01S", {"fonts/FZHei-B01S.ttf", 2});
    // This file does not exist, so the entry is passed over and the lookup goes on to the family's
    // own resource file, which is found with number 0.
    t.setFont("fonts/FZHei-B01S.ttf", {"fonts/absent.ttf", 0});
    EXPECT_EQ(t.resolve("fonts/FZLiShu-S01S.ttf"), (FontFile{kFixtures + "fonts/FZHei-B01S.ttf", 2}));
    EXPECT_EQ(t.resolve("FZHei-B01S"), (FontFile{kFixtures + "fonts/FZHei-B01S.ttf", 0}));
    t.setDefault({"/nowhere/font.ttc", 1});
    // The default is the last step and comes back as it was set, with nothing left to fall through
    // to.
    EXPECT_EQ(t.resolve("Unknown"), (FontFile{"/nowhere/font.ttc", 1}));
    Director::getInstance()->reset();
    EXPECT_EQ(FontTable::getInstance().getDefault(), (FontFile{FontTable::kDefaultPath, 0}));
}

// ---- UTF-8 -----------------------------------------------------------------------------

TEST(Utf8, MalformedInputBecomesReplacementCharactersWithoutLosingWhatFollows) {
    constexpr char32_t R = utf8::kReplacement;
    // The bytes are held in a std::string built with an explicit length where needed, so that an
    // embedded NUL does not cut the input.
    struct Case { const char* what; std::string bytes; std::u32string decoded; };
    // A correct but incomplete prefix such as E4 B8 becomes one replacement character. Where the
    // second byte is not allowed after its lead, as in C0 AF or ED A0 80, each byte is replaced on
    // its own. After E4 E4 B8 AD fails at the first byte, decoding resumes at the second and still
    // yields U+4E2D. Some literals are split because a hex escape would otherwise swallow a
    // following hex digit such as "a".
    const Case cases[] = {
        {"ASCII", "ab", U"ab"},
        {"CJK", "\xE4\xB8\xAD", U"\u4E2D"},
        {"astral", "\xF0\x9F\x98\x80", U"\U0001F600"},
        {"stray continuation", "\x80" "a", {R, U'a'}},
        {"invalid lead FF", "\xFF", {R}},
        {"cut short at the end", "a\xE4\xB8", {U'a', R}},
        {"cut short before ASCII", "\xE4\xB8" "b", {R, U'b'}},
        {"overlong two-byte slash", "\xC0\xAF", {R, R}},
        {"overlong three-byte", "\xE0\x80\xAF", {R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"lead followed by a lead", "\xE4\xE4\xB8\xAD", {R, U'\u4E2D'}},
        {"embedded NUL", std::string("a\0b", 3), {U'a', 0, U'b'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8::decode(c.bytes), c.decoded) << c.what;
        // The length must agree with the decoder on malformed input too, where counting lead bytes
        // would give a different number.
        EXPECT_EQ(utf8::length(c.bytes), c.decoded.size()) << c.what;
    }
}

TEST(Utf8, EncodingRoundTripsAndRefusesNonCharacters) {
    std::string s;
    // One code point for each encoded length, from one byte to four.
    for (char32_t cp : {U'a', char32_t(0xE9), char32_t(0x4E2D), char32_t(0x1F600)}) utf8::append(s, cp);
    EXPECT_EQ(utf8::decode(s), (std::u32string{U'a', 0xE9, 0x4E2D, 0x1F600}));
    std::string bad;
    // A surrogate and a value past U+10FFFF have no valid encoding; each is written as EF BF BD,
    // the encoding of U+FFFD, instead of being dropped.
    utf8::append(bad, 0xD800);
    utf8::append(bad, 0x110000);
    EXPECT_EQ(bad, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---- FreeType --------------------------------------------------------------------------

class FreeTypeMetrics : public ::testing::Test {
protected:
    // The default font belongs to the machine, not to the fixtures, so its absence skips these
    // tests instead of failing them. Either exit from here keeps the test body from running with
    // null metrics.
    void SetUp() override {
        if (!std::filesystem::exists(FontTable::kDefaultPath)) GTEST_SKIP() << "no " << FontTable::kDefaultPath;
        metrics = FreeTypeFontMetrics::create();
        ASSERT_TRUE(metrics);
    }
    // Made anew for each test, so the number of open faces and the log output do not depend on
    // earlier tests.
    std::unique_ptr<FreeTypeFontMetrics> metrics;
};

// Real glyph widths vary with the font file, so the test checks ranges and order, not exact
// numbers: i is narrower than M, and M narrower than an ideograph.
TEST_F(FreeTypeMetrics, DefaultCjkFontMeasuresIdeographsWiderThanLatinLetters) {
    float han = metrics->advance("FZHei-B01S", 20, 0x4E2D);
    float i = metrics->advance("FZHei-B01S", 20, U'i');
    float m = metrics->advance("FZHei-B01S", 20, U'M');
    EXPECT_GT(han, 15);
    EXPECT_LE(han, 21);
    EXPECT_GT(i, 0);
    EXPECT_LT(i, m);
    EXPECT_LT(m, han);
    EXPECT_NEAR(metrics->advance("FZHei-B01S", 40, 0x4E2D), 2 * han, 0.1f) << "advances scale with the size";
    float lh = metrics->lineHeight("FZHei-B01S", 20);
    EXPECT_GE(lh, 20);
    EXPECT_LT(lh, 40);
    EXPECT_EQ(metrics->advance("fonts/FZHei-B01S.ttf", 20, 0x4E2D), han) << "both spellings, one face";
    // Two sizes, two spellings and three characters have been measured by now, and none of them
    // may open the file again.
    EXPECT_EQ(metrics->openFaceCount(), 1u);
}

TEST_F(FreeTypeMetrics, UnopenableFileFallsBackToTheDefaultFaceWithOneLogLine) {
    // Measured before the search paths change, so it is the value the fallback has to reproduce.
    float viaDefault = metrics->advance("FZHei-B01S", 20, 0x4E2D);
    LogCapture cap;
    useFixtureResources();  // fonts/FZHei-B01S.ttf is an empty file there: the name resolves anew
    EXPECT_EQ(metrics->advance("FZHei-B01S", 20, 0x4E2D), viaDefault);
    EXPECT_EQ(metrics->advance("FZHei-B01S", 20, U'a'), metrics->advance("NoSuchFamily", 20, U'a'));
    // The unusable file was asked for more than once since the capture began, yet the failure may
    // be logged just once.
    EXPECT_EQ(cap.count("cannot open font"), 1u);
}

// The results are those of the headless formula: 1e9 × 0.5 for a letter and -4 × 1.25 = -5 for a
// line. Even a negative size is passed through and not clamped.
TEST_F(FreeTypeMetrics, SizesOutsideTheRangeUseTheFormula) {
    EXPECT_EQ(metrics->advance("FZHei-B01S", 0, U'a'), 0);
    EXPECT_EQ(metrics->advance("FZHei-B01S", 1e9f, U'a'), 0.5e9f);
    EXPECT_EQ(metrics->lineHeight("FZHei-B01S", -4), -5);
}

TEST_F(FreeTypeMetrics, InstalledMetricsDriveLabelLayout) {
    // All three values must be read before the metrics are moved into the installer, since the
    // pointer is null afterwards.
    float han = metrics->advance("FZHei-B01S", 20, 0x4E2D);
    float a = metrics->advance("FZHei-B01S", 20, U'a');
    float lh = metrics->lineHeight("FZHei-B01S", 20);
    FontMetrics::install(std::move(metrics));
    Label* l = Label::createWithSystemFont("\xE4\xB8\xAD" "a\n" "a", "FZHei-B01S", 20);
    ASSERT_NE(l, nullptr);
    // The lines measure han + a and a, so the wider first line sets the width, and two lines set
    // the height.
    EXPECT_FLOAT_EQ(l->getContentSize().width, han + a);
    EXPECT_FLOAT_EQ(l->getContentSize().height, 2 * lh);
}
