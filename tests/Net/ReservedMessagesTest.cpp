// The messages no screen uses yet: their senders and decoders as the protocol defines them.
#include <gtest/gtest.h>

#include <string>

#include "MapBattleFixture.h"
#include "Net/velmora_reserved.h"

using namespace mapfixture;
using support::WireBytes;

namespace {
class ReservedMessages : public ::testing::Test {};
// The sending test needs the online fixture, whose frames it can count; the decoders work on plain
// buffers and need no map or connection.
class ReservedMessagesOnline : public OnMapOnline {};
} // namespace

TEST_F(ReservedMessagesOnline, CountedValuesThatCannotBeSentSendNothing) {
    // The number of 4-byte values that fit once 20 bytes of the frame are taken. The division
    // rounds down, so one value more is sure to be too long: a limit of 100 bytes would give 20,
    // and 21 values would need 20 + 84 = 104.
    constexpr int kLargest = (kMaxFrameBytes - 4 - 16) / 4;
    struct Case {
        const char* name;
        int32_t count;
        bool withValues;
    } cases[] = {
        {"negative count", -1, true},
        {"values missing", 3, false},
        {"one value over the largest frame", kLargest + 1, true},
        {"the largest count", 0x7FFFFFFF, true},
    };
    static int32_t values[1] = {0};  // never read: every case is refused before
    // The count has to be checked before the values are touched, since the array holds a single
    // one. For 0x7FFFFFFF the size in bytes does not fit in 32 bits either, so the check must not
    // rely on a product that wraps.
    for (auto& c : cases) EXPECT_EQ(velmora_send_14_12(1, 2, c.count, c.withValues ? values : nullptr), -1) << c.name;
    // A refused call must not leave a partly written frame either.
    EXPECT_EQ(framesSettled(), 0u);
}

// Each decoder fills a zeroed record and returns 0; the matching clear call then frees the texts
// and lists it allocated. The bodies are kept as strings because the end of the test cuts them
// short again.
TEST_F(ReservedMessages, DecodersReadTheirFieldsAndEmptyListsAsNull) {
    std::string b715 = WireBytes().i32(1).str8("text").i32(-2);
    Velmora_Protocal_7_15 r715{};
    ASSERT_EQ(velmora_receive_7_15(b715.data(), static_cast<long>(b715.size()), &r715), 0);
    EXPECT_STREQ(r715.text, "text");
    EXPECT_EQ(r715.b, -2);
    velmora_clear_7_15(&r715);

    std::string b717 = WireBytes().i32(99).u16(120).u16(2).u16(8).u16(5).str16("info").u16(3);
    Velmora_Protocal_7_17 r717{};
    ASSERT_EQ(velmora_receive_7_17(b717.data(), static_cast<long>(b717.size()), &r717), 0);
    EXPECT_EQ(r717.grid.gridId, 120);
    // infoLen is 0 beside a text of four characters, so the text's end has to be found by its
    // terminating zero.
    EXPECT_EQ(r717.grid.infoLen, 0);
    EXPECT_STREQ(r717.grid.info, "info");
    EXPECT_EQ(r717.grid.count, 3);
    velmora_clear_7_17(&r717);

    // The empty middle text still takes up its length on the wire, so the third text has to land
    // in text3 and not move up.
    std::string b1411 = WireBytes().str16("a").str16("").str16("c").i32(4).i32(5);
    Velmora_Protocal_14_11 r1411{};
    ASSERT_EQ(velmora_receive_14_11(b1411.data(), static_cast<long>(b1411.size()), &r1411), 0);
    EXPECT_STREQ(r1411.text3, "c");
    EXPECT_EQ(r1411.b, 5);
    velmora_clear_14_11(&r1411);

    std::string b175 = WireBytes().u8(1).u8(2).u8(3).i32(4).u8(2).str8("x").str8("y").i32(5).str8("z").str8("w")
                           .i32(6).str16("end");
    Velmora_Protocal_17_5 r175{};
    ASSERT_EQ(velmora_receive_17_5(b175.data(), static_cast<long>(b175.size()), &r175), 0);
    ASSERT_EQ(r175.count, 2);
    EXPECT_STREQ(r175.list[1].text2, "w");
    EXPECT_STREQ(r175.text, "end");
    velmora_clear_17_5(&r175);

    // The first entry has n = 0 and goes straight on to its last value, 10. The second has n = 2
    // and holds all of values1 (1, 2) before values2 (3, 4); read as pairs, values1[1] would be 3.
    // The 12 after both entries belongs to the record.
    std::string b177 = WireBytes().u8(1).u8(2).u8(9).u8(0).i32(10).u8(8).u8(2).i32(1).i32(2).i32(3).i32(4).i32(11)
                           .i32(12);
    Velmora_Protocal_17_7 r177{};
    ASSERT_EQ(velmora_receive_17_7(b177.data(), static_cast<long>(b177.size()), &r177), 0);
    ASSERT_EQ(r177.count, 2);
    EXPECT_EQ(r177.entries[0].values1, nullptr) << "n = 0 reads no values";
    EXPECT_EQ(r177.entries[0].values2, nullptr);
    EXPECT_EQ(r177.entries[0].last, 10);
    EXPECT_EQ(r177.entries[1].values1[1], 2);
    EXPECT_EQ(r177.entries[1].values2[0], 3);
    EXPECT_EQ(r177.entries[1].last, 11);
    EXPECT_EQ(r177.last, 12);
    velmora_clear_17_7(&r177);

    // list1 has one element of five values. The two other lists are empty and take up only their
    // counts, so b3 after the first of them still reads 7.
    std::string b182 = WireBytes().u16(0).u16(1).u16(2).u16(1).i32(1).i32(2).i32(3).i32(4).i32(5).u16(3).u16(4).u16(0)
                           .i32(6).i32(7).u16(0);
    Velmora_Protocal_18_2 r182{};
    ASSERT_EQ(velmora_receive_18_2(b182.data(), static_cast<long>(b182.size()), &r182), 0);
    EXPECT_EQ(r182.list1[0].v[4], 5);
    EXPECT_EQ(r182.list2, nullptr);
    EXPECT_EQ(r182.b3, 7);
    EXPECT_EQ(r182.list3, nullptr);
    velmora_clear_18_2(&r182);

    struct Cut {
        const char* name;
        const std::string& body;
        // Lambdas without captures convert to this plain function pointer, which gives the six
        // decoders one signature although their record types differ. Each call starts with a fresh
        // zeroed record and never clears it, so a decoder that fails must not leave memory in it.
        int (*decode)(const char*, long);
    } cuts[] = {
        {"7-15", b715, [](const char* d, long n) { Velmora_Protocal_7_15 r{}; return velmora_receive_7_15(d, n, &r); }},
        {"7-17", b717, [](const char* d, long n) { Velmora_Protocal_7_17 r{}; return velmora_receive_7_17(d, n, &r); }},
        {"14-11", b1411, [](const char* d, long n) { Velmora_Protocal_14_11 r{}; return velmora_receive_14_11(d, n, &r); }},
        {"17-5", b175, [](const char* d, long n) { Velmora_Protocal_17_5 r{}; return velmora_receive_17_5(d, n, &r); }},
        {"17-7", b177, [](const char* d, long n) { Velmora_Protocal_17_7 r{}; return velmora_receive_17_7(d, n, &r); }},
        {"18-2", b182, [](const char* d, long n) { Velmora_Protocal_18_2 r{}; return velmora_receive_18_2(d, n, &r); }},
    };
    // Tries each length from 0 to one byte short of the whole body. The full length is left out
    // because it would succeed and fill a record that nobody clears.
    for (auto& c : cuts)
        for (size_t n = 0; n < c.body.size(); ++n) EXPECT_EQ(c.decode(c.body.data(), static_cast<long>(n)), -1) << c.name << " " << n;
}
