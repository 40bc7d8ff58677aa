// The one reader of counted lists: counts are checked before anything is allocated, and a
// failure anywhere frees what was read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "support/WireBytes.h"

using support::WireBytes;

namespace {
// The text is a heap block the entry owns. Whoever holds the entry releases it with freeEntry(),
// and the array around the entries is a separate block.
struct Entry {
    int32_t id;
    char* text;
};
// Reads the id, then a signed length byte, then a text of that length, which the reader allocates.
// Because the length is signed, the byte 0xff arrives as -1 and makes the read fail.
bool readEntry(VelmoraReader& in, Entry& e) {
    int8_t n = 0;
    return in.read<">ibp">(&e.id, &n, &e.text);
}
void freeEntry(Entry& e) { VELMORA_FREE(e.text); }
// Smallest wire size of an entry: 4 bytes of id and 1 length byte, with an empty text.
constexpr size_t kEntryWire = 5;
} // namespace

TEST(CountedList, CountMustFitTheRemainingBytes) {
    // A count fits when count times minWire is within the remaining bytes: 20 entries of 5 need
    // exactly 100, while 21 need 105. A minimum size of 0 is refused because it would put no bound
    // on the count.
    struct Case {
        long long count;
        size_t remaining, minWire;
        bool fits;
    } cases[] = {
        {0, 0, 5, true},   {-1, 100, 5, false}, {20, 100, 5, true},       {21, 100, 5, false},
        {1, 4, 5, false},  {3, 10, 0, false},   {0x7FFFFFFF, 100, 5, false}, {1LL << 62, SIZE_MAX, 1, true},
    };
    for (auto& c : cases)
        EXPECT_EQ(VelmoraReader::countFits(c.count, c.remaining, c.minWire), c.fits)
            << c.count << " in " << c.remaining << " by " << c.minWire;
}

TEST(CountedList, ReadsEntriesAndFreesPartialResultsOnFailure) {
    // 13 bytes: 6 for the first entry and 7 for the second. A count of 3 needs at least 15 and is
    // refused up front. With the last byte cut, 12 bytes still pass the check for two entries
    // (10), so that case fails in the second text, with the first entry already read.
    std::string two = WireBytes().i32(1).str8("a").i32(2).str8("bc");
    using Negative = VelmoraReader::Negative;
    struct Case {
        const char* name;
        long long count;
        std::string bytes;
        Negative negative;
        bool ok;
    } cases[] = {
        {"two entries", 2, two, Negative::refused, true},
        {"zero entries", 0, "", Negative::refused, true},
        {"second entry cut", 2, two.substr(0, two.size() - 1), Negative::refused, false},
        {"count past the bytes", 3, two, Negative::refused, false},
        {"negative count refused", -1, two, Negative::refused, false},
        {"negative text length", 1, WireBytes().i32(1).u8(0xff).raw("abcd"), Negative::refused, false},
        // Lists that are null below a count of 1: a negative count is an empty list.
        {"negative count as empty", -1, two, Negative::empty, true},
        {"most negative count as empty", INT32_MIN, two, Negative::empty, true},
        {"empty rule, two entries", 2, two, Negative::empty, true},
        {"empty rule, count past the bytes", 3, two, Negative::empty, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraReader in = VELMORA_READER(c.bytes.data(), static_cast<long>(c.bytes.size()));
        // A null start value would hide a list() that leaves the pointer alone on failure or for
        // an empty list.
        Entry* out = reinterpret_cast<Entry*>(&in);  // must be overwritten
        EXPECT_EQ(in.list(c.count, kEntryWire, out, readEntry, freeEntry, c.negative), c.ok);
        EXPECT_EQ(in.ok(), c.ok);
        if (c.ok && c.count < 0) {
            EXPECT_EQ(in.remaining(), c.bytes.size()) << "an empty list reads nothing";
        }
        if (c.ok && c.count > 0) {
            ASSERT_NE(out, nullptr);
            EXPECT_STREQ(out[1].text, "bc");
            EXPECT_EQ(in.remaining(), 0u);
            // After a success the caller owns the texts and the array. The texts go first, since
            // they are reached through the array.
            for (int i = 0; i < c.count; ++i) freeEntry(out[i]);
            VELMORA_FREE(out);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

TEST(CountedList, AStringThatCannotBeAllocatedIsAFailure) {
    std::string two = WireBytes().i32(1).str8("a").i32(2).str8("bc");
    // Static, because the allocator hook takes a plain function and its lambda can capture
    // nothing.
    static int calls = 0;
    calls = 0;
    // The array and the first string succeed, the second string fails.
    auto previous = velmora_setHeapAllocator([](size_t n) { return ++calls == 3 ? nullptr : std::malloc(n); });
    VelmoraReader in = VELMORA_READER(two.data(), static_cast<long>(two.size()));
    Entry* out = nullptr;
    EXPECT_FALSE(in.list(2, kEntryWire, out, readEntry, freeEntry, VelmoraReader::Negative::refused));
    velmora_setHeapAllocator(previous);
    EXPECT_EQ(out, nullptr);
    EXPECT_FALSE(in.read<">i">(nullptr)) << "a failed reader stays failed";
}
