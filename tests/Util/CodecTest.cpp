/*
 * Checks the format-string codec that turns integers and byte runs into packed records and back.
 * Each table row pairs a format and its arguments with the expected result, and mostly with the
 * expected bytes or decoded text too. Pack, bounded pack, length calculation and unpack are tested
 * alone, and then against each other on fixed records. The cases also settle who owns decoded
 * strings, how they are tracked for the leak report, and what happens when allocation fails. Tests
 * that swap the heap allocator put the previous one back before they check results.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "Util/velmora_pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The call sits in a function object because the variadic pack takes different arguments for each
// format.
struct PackCase {
    const char* name;
    std::function<int(uint8_t*)> run;
    int result;
    Bytes written;  // the leading bytes of the buffer afterwards
};

const uint8_t kAbc[] = {0x61, 0x62, 0x63};

// The integer written last before a p gives the run's length, so in ">bhp" the 2 counts and the 9
// is plain data. Other fields such as x clear that length, and a p without one fails with -1.
// Fields written before a failure stay in the buffer. In ">@4bi" the i moves from offset 1 to 4
// and the three bytes between are zeroed.
TEST(CodecPack, WritesTheFieldsOfEachFormat) {
    const std::vector<PackCase> cases = {
        {"big-endian length-prefixed run", [](uint8_t* b) { return pack(b, ">Hihp", 0x1101, -2, 3, kAbc); }, 11,
         {0x11, 0x01, 0xff, 0xff, 0xff, 0xfe, 0x00, 0x03, 0x61, 0x62, 0x63}},
        {"little-endian", [](uint8_t* b) { return pack(b, "<Hihp", 0x1101, -2, 3, kAbc); }, 11,
         {0x01, 0x11, 0xfe, 0xff, 0xff, 0xff, 0x03, 0x00, 0x61, 0x62, 0x63}},
        {"integers between length and run", [](uint8_t* b) { return pack(b, ">bhp", 9, 2, kAbc); }, 5,
         {0x09, 0x00, 0x02, 0x61, 0x62}},
        {"empty run with null pointer", [](uint8_t* b) { return pack(b, ">hp", 0, nullptr); }, 2, {0x00, 0x00}},
        {"x writes a zero byte", [](uint8_t* b) { return pack(b, ">bxb", 1, 2); }, 3, {0x01, 0x00, 0x02}},
        {"unknown letter writes a zero byte", [](uint8_t* b) { return pack(b, ">b?b", 1, 2); }, 3, {0x01, 0x00, 0x02}},
        {"c with null writes zeros", [](uint8_t* b) { return pack(b, ">c3b", nullptr, 7); }, 4, {0, 0, 0, 7}},
        {"l and L take their count", [](uint8_t* b) { return pack(b, ">l3L1", 0x010203, 0x1ff); }, 4,
         {0x01, 0x02, 0x03, 0xff}},
        {"alignment pads with zeros", [](uint8_t* b) { return pack(b, ">@4bi", 1, 2); }, 8,
         {0x01, 0, 0, 0, 0, 0, 0, 0x02}},
        {"p without a length", [](uint8_t* b) { return pack(b, ">p", kAbc); }, -1, {0xee}},
        {"x clears the length", [](uint8_t* b) { return pack(b, ">ixp", 4, kAbc); }, -1, {0, 0, 0, 4, 0, 0xee}},
        {"negative length", [](uint8_t* b) { return pack(b, ">ip", -3, kAbc); }, -1, {0xff, 0xff, 0xff, 0xfd, 0xee}},
        {"null run with a length", [](uint8_t* b) { return pack(b, ">hp", 3, nullptr); }, -1, {0x00, 0x03, 0xee}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t buf[64];
        // The filler marks untouched bytes, so an expected 0xee after the last field proves that
        // the failing field wrote nothing there.
        std::fill(std::begin(buf), std::end(buf), 0xee);
        EXPECT_EQ(c.run(buf), c.result);
        EXPECT_EQ(Bytes(buf, buf + c.written.size()), c.written);
    }
}

// The b field stores just the low byte of 300, which is 44 or 0x2c, yet all 300 bytes follow. A
// reader could not recover the length from such a record; the total is 1 + 300.
TEST(CodecPack, LengthIsTheArgumentNotTheFieldWidth) {
    std::vector<uint8_t> src(300, 0x5a), buf(400, 0);
    ASSERT_EQ(pack(buf.data(), ">bp", 300, src.data()), 301);
    EXPECT_EQ(buf[0], 0x2c);
    EXPECT_EQ(Bytes(buf.begin() + 1, buf.begin() + 301), src);
}

// The record needs 2 + 4 + 2 + 3 = 11 bytes. With 10 the run fails, and with 5 the integer fails,
// as it would end at byte 6. In each case the bytes from the capacity onwards must keep their
// filler.
TEST(CodecPack, BoundedFormNeverWritesPastCapacity) {
    struct Case { const char* name; int capacity; int result; };
    for (const Case& c : {Case{"exact fit", 11, 11}, Case{"run does not fit", 10, -1},
                          Case{"integer does not fit", 5, -1}, Case{"nothing fits", 0, -1}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> buf(16, 0xee);
        EXPECT_EQ(packBounded(buf.data(), c.capacity, ">Hihp", 0x1101, -2, 3, kAbc), c.result);
        for (size_t i = static_cast<size_t>(c.capacity); i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xee) << i;
    }
}

// For formats without a run, the bytes written, the computed length and the bytes read must be the
// same number. A letter or padding rule changed in one function alone breaks this.
TEST(CodecPack, PackPackLenAndUnpackAgreeOnFixedRecords) {
    for (const char* fmt : {">ibiii", ">b?b", ">Hhxi", ">@4bi", "<@hbI", ">c3h", ">L2l1", ">Z9"}) {
        SCOPED_TRACE(fmt);
        uint8_t buf[64] = {};
        const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // Extra arguments are ignored; every format here takes at most five ints or a pointer.
        int written = std::string(fmt).find('c') != std::string::npos ? pack(buf, fmt, bytes, 1)
                                                                       : pack(buf, fmt, 1, 2, 3, 4, 5);
        // A format with c takes a pointer first, and variadic arguments must have the types that
        // the callee reads, hence the separate calls. Null destinations still consume their
        // fields.
        int consumed = std::string(fmt).find('c') != std::string::npos
                           ? unpackEx("t", 1, buf, written, fmt, nullptr, nullptr)
                           : unpackEx("t", 1, buf, written, fmt, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(written, packLen(fmt));
        EXPECT_EQ(consumed, written);
    }
}

// The capitals read the same bytes without sign: 0xff gives -1 for b and 255 for B. The result is
// the number of bytes consumed.
TEST(CodecUnpack, ReadsIntegersWithSignAndOrder) {
    const Bytes data = {0xff, 0xff, 0xfe, 0x80, 0x00, 0x00, 0x00, 0x01, 0x02, 0xfe};
    int8_t b = 0;
    uint8_t bu = 0;
    int16_t h = 0;
    uint32_t iu = 0;
    uint16_t hu = 0;
    ASSERT_EQ(unpackEx("t", 1, data.data(), 10, ">bBhIH", &b, &bu, &h, &iu, &hu), 10);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(bu, 255);
    EXPECT_EQ(h, static_cast<int16_t>(0xfe80));
    EXPECT_EQ(iu, 1u);
    EXPECT_EQ(hu, 0x02feu);

    // Little-endian 01 80 is 0x8001, and l2 reads fe ff as -2. The fields take 2 + 4 + 2 = 8
    // bytes, so the ninth stays unread.
    const Bytes little = {0x01, 0x80, 0x78, 0x56, 0x34, 0x12, 0xfe, 0xff, 0x7f};
    int16_t hl = 0;
    uint32_t il = 0;
    int16_t l2 = 0;
    uint8_t l3 = 0xaa;  // a 3-byte field fills no variable
    ASSERT_EQ(unpackEx("t", 1, little.data(), 9, "<hIl2", &hl, &il, &l2), 8);
    EXPECT_EQ(hl, static_cast<int16_t>(0x8001));
    EXPECT_EQ(il, 0x12345678u);
    EXPECT_EQ(l2, -2);
    ASSERT_EQ(unpackEx("t", 1, little.data(), 9, ">l3", &l3), 3);
    EXPECT_EQ(l3, 0xaa);
}

// The length rule of packing holds for reading as well: the latest integer counts, taken as
// signed, and x or c clears it. In ">hhp" the 9 is replaced by the 1, so one character is read and
// 5 bytes are consumed. A length of 5 with four bytes left fails.
TEST(CodecUnpack, ResultsOfTheFormatsAndData) {
    struct Case {
        const char* name;
        const char* fmt;
        Bytes data;
        int result;
        const char* text;  // the decoded p string, or null when none is expected
    };
    const std::vector<Case> cases = {
        {"signed byte is no length", ">bp", {0xff, 0x41}, -1, nullptr},
        {"run shorter than its length", ">hp", {0x00, 0x05, 0x41, 0x42, 0x43, 0x44}, -1, nullptr},
        {"empty run", ">hp", {0x00, 0x00}, 2, ""},
        {"latest integer is the length", ">hhp", {0x00, 0x09, 0x00, 0x01, 0x61, 0x62}, 5, "a"},
        {"length at or above 2^31 is negative", ">Ip", {0x80, 0x00, 0x00, 0x00, 0x41}, -1, nullptr},
        {"c clears the length", ">hc1p", {0x00, 0x01, 0x61, 0x62}, -1, nullptr},
        {"empty format, no data", ">", {}, 0, nullptr},
        {"integer from no data", ">i", {}, -1, nullptr},
        {"bytes after the last field are ignored", ">h", {0x00, 0x01, 0x02}, 2, nullptr},
        {"x skips and clears", ">bxp", {0x01, 0x00, 0x61}, -1, nullptr},
        {"alignment skips padding", ">@4bi", {1, 9, 9, 9, 0, 0, 0, 2}, 8, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char* s = nullptr;
        int32_t ints[2] = {};
        int r = 0;
        // The string pointer must stand at the position of the p among the variadic arguments, so
        // each layout of fields has its own call. Formats with fewer fields leave the trailing
        // arguments unused.
        if (std::string(c.fmt).find('p') == std::string::npos)
            r = unpackEx("t", 1, c.data.data(), static_cast<int>(c.data.size()), c.fmt, &ints[0], &ints[1]);
        else if (std::string(c.fmt) == ">hhp")
            r = unpackEx("t", 1, c.data.data(), static_cast<int>(c.data.size()), c.fmt, &ints[0], &ints[1], &s);
        else if (std::string(c.fmt) == ">hc1p")
            r = unpackEx("t", 1, c.data.data(), static_cast<int>(c.data.size()), c.fmt, &ints[0], nullptr, &s);
        else
            r = unpackEx("t", 1, c.data.data(), static_cast<int>(c.data.size()), c.fmt, &ints[0], &s);
        EXPECT_EQ(r, c.result);
        if (c.text) {
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s, c.text);
            EXPECT_EQ(s[std::string(c.text).size() + 1], 0) << "two zero bytes end the string";
        } else {
            EXPECT_EQ(s, nullptr);
        }
        velmora_freeEx(s, "t", 2);
    }
}

// The first length has no destination but still sizes the run "hi". The last run has none either
// and is skipped, so all 4 + 2 + 2 + 1 bytes are consumed.
TEST(CodecUnpack, NullDestinationsStillConsumeAndSetTheLength) {
    const Bytes data = {0x00, 0x00, 0x00, 0x02, 0x68, 0x69, 0x00, 0x01, 0x7a};
    char* s = nullptr;
    ASSERT_EQ(unpackEx("t", 1, data.data(), 9, ">iphp", nullptr, &s, nullptr, nullptr), 9);
    EXPECT_STREQ(s, "hi");
    velmora_freeEx(s, "t", 2);
}

// Capital P copies into memory that the caller provides and must make large enough. The two x
// characters left behind show that no zero byte is added.
TEST(CodecUnpack, CallerBufferRunIsCopiedWithoutTerminator) {
    const Bytes data = {0x00, 0x02, 0x61, 0x62};
    char buf[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(unpackEx("t", 1, data.data(), 4, ">hP", nullptr, buf), 4);
    EXPECT_EQ(std::string(buf, 4), "abxx");
}

// The second run claims 5 bytes with one left, so the call fails. The first string is not taken
// back, which means callers must free it on the error path too.
TEST(CodecUnpack, StringsBeforeAFailureBelongToTheCaller) {
    const Bytes data = {0x00, 0x01, 0x61, 0x00, 0x05, 0x62};
    char* first = nullptr;
    char* second = nullptr;
    EXPECT_EQ(unpackEx("t", 1, data.data(), 6, ">hphp", nullptr, &first, nullptr, &second), -1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "a");
    EXPECT_EQ(second, nullptr);
    velmora_freeEx(first, "t", 2);
}

// The file and line passed in are the ones the leak report prints, so a leak points to the code
// that asked for the string.
TEST(CodecUnpack, StringsAreTrackedUnderTheCallersPlace) {
    const Bytes data = {0x00, 0x01, 0x61};
    char* s = nullptr;
    ASSERT_EQ(unpackEx("Classes/Net/velmora_protocal", 77, data.data(), 3, ">hp", nullptr, &s), 3);
    eng::LogCapture capture;
    velmora_showMemLeak();
    EXPECT_TRUE(capture.contains("FILE:Classes/Net/velmora_protocal,LINE:77"));
    std::free(s);  // the report forgot it; release it behind the tracker's back
}

// Stands in for an exhausted heap.
void* failingAlloc(size_t) { return nullptr; }

TEST(CodecUnpack, FailedStringAllocationGivesZeroAndNullString) {
    const Bytes data = {0x00, 0x01, 0x61};
    // Starts as a non-null value, so the later null check proves that unpackEx wrote to it. The
    // result 0 tells a failed allocation apart from the -1 of bad data.
    char* s = reinterpret_cast<char*>(0x1);
    VelmoraHeapAlloc previous = velmora_setHeapAllocator(&failingAlloc);
    int r = unpackEx("t", 1, data.data(), 3, ">hp", nullptr, &s);
    velmora_setHeapAllocator(previous);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s, nullptr);
}

// Five fields of 4 + 1 + 4 + 4 + 4 bytes give 17. In ">@bh" one padding byte brings h to offset 2,
// which makes 4. Formats with p or P have no fixed size and give -1, as does a count of zero. A
// digit after b is not a count but one more byte, so ">b7" is 2.
TEST(CodecPackLen, SizesOfFormats) {
    struct Case { const char* fmt; int len; };
    for (const Case& c : {Case{">ibiii", 17}, Case{">Hhp", -1}, Case{">", 0}, Case{"", 0}, Case{">@4bi", 8},
                          Case{">@bh", 4}, Case{">c5", 5}, Case{">c0", -1}, Case{">l0", -1}, Case{">s", -1},
                          Case{">P", -1}, Case{">b7", 2}}) {
        EXPECT_EQ(packLen(c.fmt), c.len) << c.fmt;
    }
}

// The bytes are joined without sign extension, so ff ff is 65535 and not -1. Zero bytes give 0.
TEST(CodecIntegers, GetIntegerIsUnsignedBigEndian) {
    struct Case { Bytes data; int n; unsigned value; };
    for (const Case& c : {Case{{0x10, 0x02}, 2, 4098u}, Case{{0xff, 0xff}, 2, 65535u},
                          Case{{0xff, 0xff, 0xff, 0xff}, 4, 0xffffffffu}, Case{{0x12}, 0, 0u}}) {
        EXPECT_EQ(getInteger(c.data.data(), c.n), c.value);
    }
    EXPECT_EQ(checkCPUendian(), std::endian::native == std::endian::big ? 1 : 0);
}

} // namespace
