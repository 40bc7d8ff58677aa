/*
 * Checks the byte markup that the rich text encoders put around text, the nibble form that numbers
 * take inside it, and the values of the FontStyle presets. An encoder returns a malloc'd buffer
 * and reports its length through a pointer; the encoder tests hand that buffer to take, which
 * copies and frees it. Expected bytes are written out as literals, so a changed code, field width
 * or nesting order fails here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/FontStyle.h"
#include "gui/RichText.h"
#include "gui/RichTextCode.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Takes an encoder's malloc'd result and its length.
Bytes take(char* buf, int length) {
    EXPECT_NE(buf, nullptr);
    // The copy must come before the free, since callers compare the bytes afterwards. The range is
    // read unchecked, so length may not exceed what the encoder allocated.
    Bytes out(buf, buf + length);
    std::free(buf);
    return out;
}


} // namespace

TEST(RichTextNibbles, NumbersRoundTripThroughNibbles) {
    struct Case {
        const char* what;
        int value;
        Bytes nibbles;
    };
    // One nibble goes in each byte, highest first: 400 is 0x190, so the row ends in 1, 9, 0.
    // Negative numbers use their two's complement bits, which is why the smallest int starts with
    // 8.
    const Case cases[] = {
        {"400", 400, {0, 0, 0, 0, 0, 1, 9, 0}},
        {"minus one is eight 0F", -1, Bytes(8, 0x0F)},
        {"zero", 0, Bytes(8, 0)},
        {"the smallest int", INT32_MIN, {8, 0, 0, 0, 0, 0, 0, 0}},
        {"the largest int", INT32_MAX, {7, 15, 15, 15, 15, 15, 15, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The deleter is std::free because the buffer comes from malloc, and it also runs when an
        // ASSERT leaves the test early.
        std::unique_ptr<unsigned char, decltype(&std::free)> buf(intToNibbles(c.value), &std::free);
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(Bytes(buf.get(), buf.get() + 8), c.nibbles);
        EXPECT_EQ(readInt(buf.get()), c.value);
    }
}

TEST(RichTextNibbles, ByteUsesOnlyTheLowEightBits) {
    // 0x1FC is 508; dropping bit 8 leaves 0xFC, which splits into 0x0F and 0x0C and reads back as
    // 252.
    std::unique_ptr<unsigned char, decltype(&std::free)> buf(byteToNibbles(0x1FC), &std::free);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(Bytes(buf.get(), buf.get() + 2), (Bytes{0x0F, 0x0C}));
    EXPECT_EQ(readByte(buf.get()), 252u);
}

TEST(RichTextNibbles, OutOfRangeNibblesReadWithoutOverflow) {
    // Server bytes need not be 0..15: the sums are unsigned and wrap instead of overflowing.
    const unsigned char p[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(readByte(p), 0xFFu * 16 + 0xFF);
    // Each pair of bytes gives 255 * 16 + 255 = 4335, more than a byte holds, so neighbouring
    // pairs overlap and must be added with carry, not ORed. Modulo 2^32 the total is 0xFFFFFFEF,
    // or -17.
    EXPECT_EQ(readInt(p), static_cast<int32_t>(4335u * (1u << 24) + 4335u * (1u << 16) + 4335u * 256u + 4335u));
}

TEST(RichTextEncoders, ButtonStyleAroundAbcIsTheFiftyNineByteMarkup) {
    int length = 0;
    Bytes got = take(RichText::wrapFontStyle("abc", 3, FontStyle::BUTTON, &length), 59);
    EXPECT_EQ(length, 59);
    // From the outside in: stroke, font name, size, colour, text, then the closing codes in
    // reverse order. Stroke takes 1 + 8 + 8 bytes, the name 1 + 8 + 10, the size 1 + 8, the colour
    // 1 + 6, the text 3 and the four closing codes 4, which makes 59.
    const Bytes expected = {0x1A, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x46, 0x5A, 0x48, 0x65,
                            0x69, 0x2D, 0x42, 0x30, 0x31, 0x53, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02,
                            0x02, 0x0F, 0x0C, 0x0D, 0x05, 0x06, 0x02, 0x61, 0x62, 0x63, 0x03, 0x17, 0x19, 0x1B};
    EXPECT_EQ(got, expected);
}

TEST(RichTextEncoders, EachEncoderWritesItsCodesAroundTheInput) {
    int n = 0;
    struct Case {
        const char* what;
        char* out;
        int length;
        Bytes expected;
    };
    // The cases own raw buffers until the loop below frees them. n is reused by every call, so
    // each push_back has to copy it before the next encoder runs.
    std::vector<Case> cases;
    char* p = RichText::wrapFontColor("abc", 3, eng::Color3B(252, 213, 98), &n);
    cases.push_back({"colour", p, n, {0x02, 0x0F, 0x0C, 0x0D, 0x05, 0x06, 0x02, 0x61, 0x62, 0x63, 0x03}});
    p = RichText::wrapFontSize("x", 1, 400, &n);
    cases.push_back({"size", p, n, {0x16, 0, 0, 0, 0, 0, 1, 9, 0, 'x', 0x17}});
    p = RichText::wrapFontName("x", 1, "F", &n);
    cases.push_back({"font name", p, n, {0x18, 0, 0, 0, 0, 0, 0, 0, 1, 'F', 'x', 0x19}});
    p = RichText::wrapFontStroke("x", 1, eng::Color3B(0, 0, 0), 1, &n);
    cases.push_back({"stroke is always opaque", p, n,
                     {0x1A, 0, 0, 0, 0, 0, 0, 0x0F, 0x0F, 0, 0, 0, 0, 0, 0, 0, 1, 'x', 0x1B}});
    // Images and animations carry length-prefixed names and have no closing code.
    p = RichText::wrapBmp("ab", &n);
    cases.push_back({"image", p, n, {0x11, 0, 0, 0, 0, 0, 0, 0, 2, 'a', 'b'}});
    p = RichText::wrapAnim("e", "go", &n);
    cases.push_back({"animation", p, n, {0x1C, 0, 0, 0, 0, 0, 0, 0, 1, 'e', 0, 0, 0, 0, 0, 0, 0, 2, 'g', 'o'}});
    // The text holds 0x02 and 0x03, the very codes that open and close a colour, to show that
    // nothing is escaped.
    p = RichText::wrapFontColor("a\x02\x03\nb", 5, eng::Color3B(1, 2, 3), &n);
    cases.push_back({"input bytes are copied as they are", p, n,
                     {0x02, 0, 1, 0, 2, 0, 3, 'a', 0x02, 0x03, 0x0A, 'b', 0x03}});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.length, static_cast<int>(c.expected.size()));
        EXPECT_EQ(take(c.out, c.length), c.expected);
    }
}

TEST(RichTextEncoders, EmptyTextWrapsToTheCodesAlone) {
    FontStyle battle;
    battle.size = 24;
    battle.fontName = FontStyle::FONT_LISHU;
    battle.color = eng::Color3B(255, 255, 175);
    battle.strokeColor = eng::Color3B(0, 0, 0);
    battle.strokeSize = 1;
    // Starts at -1 so that an encoder that never sets the length cannot pass.
    int length = -1;
    Bytes got = take(RichText::wrapFontStyle("", 0, battle, &length), static_cast<int>(12 + 46));
    EXPECT_EQ(length, 12 + 46);  // strlen("FZLiShu-S01S") + 46
    EXPECT_EQ(got.front(), RICHTEXT_STROKE_PUSH);
    EXPECT_EQ(got.back(), RICHTEXT_STROKE_POP);
}

TEST(FontStylePresets, DefaultsAndPresetsHoldTheirValues) {
    struct Case {
        const char* what;
        FontStyle style;
        int size;
        const char* font;
        eng::Color3B color;
    };
    const Case cases[] = {
        {"default", FontStyle(), 20, "FZHei-B01S", {255, 255, 255}},
        {"button", FontStyle::BUTTON, 18, "FZHei-B01S", {252, 213, 98}},
        {"title", FontStyle::TITLE, 34, "FZLiShu-S01S", {219, 206, 147}},
        {"sized", FontStyle(30, "X", eng::Color3B(1, 2, 3)), 30, "X", {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.style.size, c.size);
        EXPECT_EQ(c.style.fontName, c.font);
        EXPECT_EQ(c.style.color, c.color);
        // No row sets a stroke, so size 0 and white are expected for all of them.
        EXPECT_EQ(c.style.strokeSize, 0);
        EXPECT_EQ(c.style.strokeColor, eng::Color3B(255, 255, 255));
    }
}
