// The typed path of the codec: the same bytes and results as the runtime codec, from formats
// that are checked while compiling.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "support/CodecFormats.h"

namespace {

using Bytes = std::vector<uint8_t>;
const uint8_t kAbc[] = {0x61, 0x62, 0x63};

// Both function objects make the same call, one through the typed macro and one through the
// runtime function, so a single expected result serves for both.
struct PackCase {
    const char* name;
    std::function<int(uint8_t*, int)> typed;
    std::function<int(uint8_t*, int)> runtime;
    int capacity;
    int result;
    Bytes written;  // the leading bytes of the buffer afterwards
};

// Comparing both paths with fixed bytes, and not just with each other, also catches a mistake that
// they share. The typed calls pass values of the field's width, such as int16_t{3}, where the
// runtime form takes plain ints.
TEST(CodecTyped, PackWritesWhatTheRuntimeCodecWrites) {
    // Failures must agree in detail too. With capacity 6, ">ii" writes the first integer, returns
    // -1 and leaves the byte at offset 4 alone. With capacity 3, ">bp" needs 1 + 3 bytes and
    // copies no part of the run. A negative capacity writes nothing.
    const std::vector<PackCase> cases = {
        {"big-endian length-prefixed run",
         [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">Hihp", uint16_t{0x1101}, -2, int16_t{3}, kAbc); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">Hihp", 0x1101, -2, 3, kAbc); }, 64, 11,
         {0x11, 0x01, 0xff, 0xff, 0xff, 0xfe, 0x00, 0x03, 0x61, 0x62, 0x63}},
        {"little-endian",
         [](uint8_t* b, int n) { return VELMORA_PACK(b, n, "<Hihp", uint16_t{0x1101}, -2, int16_t{3}, kAbc); },
         [](uint8_t* b, int n) { return packBounded(b, n, "<Hihp", 0x1101, -2, 3, kAbc); }, 64, 11,
         {0x01, 0x11, 0xfe, 0xff, 0xff, 0xff, 0x03, 0x00, 0x61, 0x62, 0x63}},
        {"integers between length and run",
         [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">bhp", int8_t{9}, int16_t{2}, kAbc); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">bhp", 9, 2, kAbc); }, 64, 5, {0x09, 0x00, 0x02, 0x61, 0x62}},
        {"empty run with null pointer", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">hp", int16_t{0}, nullptr); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">hp", 0, nullptr); }, 64, 2, {0x00, 0x00}},
        {"x and unknown letters write a zero byte",
         [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">bx?b", int8_t{1}, int8_t{2}); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">bx?b", 1, 2); }, 64, 4, {0x01, 0x00, 0x00, 0x02}},
        {"c with null writes zeros", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">c3b", nullptr, int8_t{7}); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">c3b", nullptr, 7); }, 64, 4, {0, 0, 0, 7}},
        {"l and L take their count",
         [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">l3L1", int16_t{0x0203}, uint8_t{0xff}); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">l3L1", 0x0203, 0xff); }, 64, 4, {0x00, 0x02, 0x03, 0xff}},
        {"alignment pads with zeros", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">@4bi", int8_t{1}, 2); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">@4bi", 1, 2); }, 64, 8, {0x01, 0, 0, 0, 0, 0, 0, 0x02}},
        {"negative length", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">ip", -3, kAbc); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">ip", -3, kAbc); }, 64, -1, {0xff, 0xff, 0xff, 0xfd, 0xee}},
        {"null run with a length", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">hp", int16_t{3}, nullptr); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">hp", 3, nullptr); }, 64, -1, {0x00, 0x03, 0xee}},
        {"an unsigned field of int -1", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">I", -1); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">I", -1); }, 64, 4, {0xff, 0xff, 0xff, 0xff}},
        {"capacity ends inside a field", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">ii", 1, 2); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">ii", 1, 2); }, 6, -1, {0, 0, 0, 1, 0xee}},
        {"capacity ends inside a run", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">bp", int8_t{3}, kAbc); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">bp", 3, kAbc); }, 3, -1, {3, 0xee}},
        {"negative capacity", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">b", int8_t{1}); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">b", 1); }, -5, -1, {0xee}},
        {"empty format", [](uint8_t* b, int n) { return VELMORA_PACK(b, n, ">"); },
         [](uint8_t* b, int n) { return packBounded(b, n, ">"); }, 0, 0, {0xee}},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t typed[64], runtime[64];
        // Both buffers get the same filler, since the last check compares all 64 bytes, including
        // those that neither path should touch.
        std::fill(std::begin(typed), std::end(typed), 0xee);
        std::fill(std::begin(runtime), std::end(runtime), 0xee);
        EXPECT_EQ(c.typed(typed, c.capacity), c.result);
        EXPECT_EQ(c.runtime(runtime, c.capacity), c.result);
        EXPECT_EQ(Bytes(typed, typed + c.written.size()), c.written);
        EXPECT_EQ(Bytes(typed, typed + 64), Bytes(runtime, runtime + 64));
    }
}

// Runs each format through both readers on the same bytes and compares the results and every
// destination, also after a failure.
TEST(CodecTyped, UnpackReadsWhatTheRuntimeCodecReads) {
    // One destination for each kind of field. The zero defaults matter, because a field that a
    // failed call did not reach must look the same on both sides.
    struct Out {
        int8_t b = 0;
        uint8_t ub = 0;
        int16_t h = 0;
        uint16_t uh = 0;
        int32_t i = 0;
        uint32_t ui = 0;
        char* s = nullptr;
        char c[4] = {};
        // Each path allocates its own string, so the text is compared and not the pointer. The
        // substitute text keeps a null string different from an empty one. The c array has no
        // terminator and is compared over its full four bytes.
        bool operator==(const Out& o) const {
            return b == o.b && ub == o.ub && h == o.h && uh == o.uh && i == o.i && ui == o.ui &&
                   std::string(s ? s : "(null)") == std::string(o.s ? o.s : "(null)") &&
                   std::string(c, 4) == std::string(o.c, 4);
        }
    };
    struct Case {
        const char* name;
        std::function<int(const Bytes&, Out&)> typed;
        std::function<int(const Bytes&, Out&)> runtime;
        Bytes data;
        int result;
    };
    // The case lambdas capture this helper by reference, so it has to be declared before the table
    // and live as long as it.
    auto n = [](const Bytes& d) { return static_cast<int>(d.size()); };
    const std::vector<Case> cases = {
        {"signed and unsigned bytes",
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">bB", &o.b, &o.ub); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">bB", &o.b, &o.ub); },
         {0xff, 0xff}, 2},
        {"a byte of ff is no length", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">bp", &o.b, &o.s); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">bp", &o.b, &o.s); },
         {0xff, 0x41}, -1},
        {"B gives 255", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">Bp", &o.ub, &o.s); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">Bp", &o.ub, &o.s); },
         Bytes{0xff} , -1},
        {"run longer than the rest", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">hp", &o.h, &o.s); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">hp", &o.h, &o.s); },
         {0x00, 0x05, 0x41, 0x42, 0x43, 0x44}, -1},
        {"empty run", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">hp", &o.h, &o.s); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">hp", &o.h, &o.s); },
         {0x00, 0x00}, 2},
        {"null length destination still sets the length",
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">ip", nullptr, &o.s); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">ip", nullptr, &o.s); },
         {0, 0, 0, 2, 'o', 'k'}, 6},
        {"an I of 2^31 is a negative length",
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">Ip", &o.ui, &o.s); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">Ip", &o.ui, &o.s); },
         {0x80, 0, 0, 0, 'x'}, -1},
        {"short data keeps the fields before",
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">hHiI", &o.h, &o.uh, &o.i, &o.ui); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">hHiI", &o.h, &o.uh, &o.i, &o.ui); },
         {0xff, 0xfe, 0xff, 0xfe, 0, 0, 0, 9, 1}, -1},
        {"little-endian and c", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), "<hc4", &o.h, o.c); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), "<hc4", &o.h, o.c); },
         {0x01, 0x02, 'w', 'x', 'y', 'z'}, 6},
        {"x and unknown letters skip a byte", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">x?b", &o.b); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">x?b", &o.b); }, {9, 9, 5}, 3},
        {"empty format reads nothing", [&](const Bytes& d, Out&) { return VELMORA_UNPACK(d.data(), n(d), ">"); },
         [&](const Bytes& d, Out&) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">"); }, {}, 0},
        {"i from no bytes", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">i", &o.i); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">i", &o.i); }, {}, -1},
        {"alignment skips padding", [&](const Bytes& d, Out& o) { return VELMORA_UNPACK(d.data(), n(d), ">@4bi", &o.b, &o.i); },
         [&](const Bytes& d, Out& o) { return VELMORA_UNPACK_RUNTIME(d.data(), n(d), ">@4bi", &o.b, &o.i); },
         {1, 9, 9, 9, 0, 0, 0, 2}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Out typed, runtime;
        EXPECT_EQ(c.typed(c.data, typed), c.result);
        EXPECT_EQ(c.runtime(c.data, runtime), c.result);
        EXPECT_TRUE(typed == runtime);
        // Both paths may have allocated a string, so both are released here; rows without a string
        // pass null.
        VELMORA_FREE(typed.s);
        VELMORA_FREE(runtime.s);
    }
}

// The typed path keeps the two failures apart in the same way: 0 for a string that could not be
// allocated, -1 for bad data. The length field comes before the string, so it already holds 2 when
// the allocation fails.
TEST(CodecTyped, AStringThatCannotBeAllocatedGivesZeroAndNull) {
    const uint8_t data[] = {0, 2, 'o', 'k'};
    auto previous = velmora_setHeapAllocator([](size_t) -> void* { return nullptr; });
    // A non-null start value makes the null check below meaningful.
    char* s = reinterpret_cast<char*>(1);
    int16_t len = 0;
    int r = VELMORA_UNPACK(data, 4, ">hp", &len, &s);
    // Put back before the checks, so that the failing allocator does not leak into later tests.
    velmora_setHeapAllocator(previous);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(len, 2);
}

// The static assertions stop the build if the length is wrong or cannot be computed while
// compiling. The other two formats are compared with the runtime function: alignment makes the
// first 8 bytes long, and 5 + 1 + 2 makes the second 8 as well.
TEST(CodecTyped, PackLenIsKnownWhileCompiling) {
    static_assert(velmora::packLen<">ibiii">() == 17);
    static_assert(velmora::packLen<">Hhp">() == -1);
    static_assert(velmora::packLen<">">() == 0);
    EXPECT_EQ(velmora::packLen<">@4bi">(), packLen(">@4bi"));
    EXPECT_EQ(velmora::packLen<"<c5xH">(), packLen("<c5xH"));
}

} // namespace

// ---- random formats ------------------------------------------------------------------------

namespace {

// The seed is fixed, so each run draws the same numbers and a failing format can be reproduced.
struct Random {
    std::mt19937 rng{20261227};
    // The generator's result type may be wider than 32 bits on some platforms, hence the cast.
    uint32_t next() { return static_cast<uint32_t>(rng()); }
};

// The formats with indices 0 to 95 are tested. Each is a template instance of its own, so raising
// this number also lengthens the build.
constexpr uint32_t kFormats = 96;

// The typed codec needs its format as a template argument, so an ordinary loop over formats is
// impossible. The fold over the comma operator calls the lambda once for each S, from left to
// right. All of them draw from the same generator, so changing the number of rounds also changes
// the values that later formats get.
template <uint32_t... S>
void everyFormat(Random& r, int rounds, std::integer_sequence<uint32_t, S...>) {
    (
        [&] {
            // Disagreements are counted and checked after the rounds, so a broken format gives one
            // message with its text and not hundreds.
            int packed = 0, unpacked = 0;
            for (int round = 0; round < rounds; ++round) {
                packed += codec_formats::packAgrees<S>(r) ? 0 : 1;
                uint8_t data[40];
                // The length runs from 0 to 40, so empty input and a full array both occur.
                const int len = static_cast<int>(r.next() % 41);
                for (int i = 0; i < len; ++i) {
                    const uint32_t v = r.next();
                    // When v is divisible by 3 the byte can have any value; otherwise it lies
                    // between 0 and 8. For example, 2561 leaves remainder 2, so its next byte, 10,
                    // becomes 10 % 9 = 1. Uniform bytes would mostly claim runs longer than the 40
                    // bytes available and seldom reach the successful path.
                    data[i] = static_cast<uint8_t>(v % 3 == 0 ? v >> 8 : (v >> 8) % 9);  // small lengths often
                }
                unpacked += codec_formats::unpackAgrees<S>(data, len, r.next()) ? 0 : 1;
            }
            EXPECT_EQ(packed, 0) << "pack \"" << codec_formats::kText<S>.t << "\"";
            EXPECT_EQ(unpacked, 0) << "unpack \"" << codec_formats::kText<S>.t << "\"";
        }(),
        ...);
}

} // namespace

// Covers combinations that the tables above do not list: 300 rounds for 96 formats make 28800
// comparisons for packing and as many for unpacking.
TEST(CodecTyped, RandomFormatsAndValuesGiveTheSameResultsOnBothPaths) {
    Random r;
    everyFormat(r, 300, std::make_integer_sequence<uint32_t, kFormats>{});
}
