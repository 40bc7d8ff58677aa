// Every builder, checked on the bytes that reach the server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/NetManager.h"
#include "Net/VelmoraFrame.h"
#include "Net/velmora_protocal.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"

namespace {
// Appending one char at a time keeps zero bytes, where a string made from a plain literal would
// stop at the first one.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}
// Reads the first four bytes as a big-endian number, so 0, 0, 0, 20 gives 20. Each byte goes
// through uint8_t first, because a plain char may be signed and 0xff would then widen with all its
// upper bits set. The frame must hold at least four bytes.
uint32_t lengthOf(const std::string& f) {
    return (uint32_t{static_cast<uint8_t>(f[0])} << 24) | (uint32_t{static_cast<uint8_t>(f[1])} << 16) |
           (uint32_t{static_cast<uint8_t>(f[2])} << 8) | static_cast<uint8_t>(f[3]);
}
// The code follows the four length bytes, so 0x10, 0x2B at offsets 4 and 5 give 0x102B.
unsigned codeOf(const std::string& f) { return (unsigned{static_cast<uint8_t>(f[4])} << 8) | static_cast<uint8_t>(f[5]); }
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

const std::string kHan = "\xe4\xb8\xad";  // one three-byte character
const std::string kHan300 = repeat(kHan, 100);
// Longer than 65535, the most an unsigned 16-bit length can announce, so the text has to be cut.
const std::string kLong = std::string(70000, 'L');

// One builder call and the frame it must produce. The length n counts what follows the length
// field: two bytes of code, two more for the hall word if there is one, then the body. One int
// behind a hall word gives 2 + 2 + 4 = 8.
struct Row {
    const char* name;
    std::function<int()> send;
    unsigned code;
    bool hallWord;
    uint32_t n;          // the frame's length field
    std::string golden;  // the whole frame, when the case has one
};

// The order matters: the test below reads frames 13 and 14 by index for the two cut texts, so new
// rows belong at the end. A signed length byte holds at most 127, and 42 characters of three bytes
// make 126, the last whole character that fits. The miscounted row passes 3 for two ints and still
// expects 2 + 8 = 10. In the row with fields after a string, 0x1FF keeps only its low byte, 0xff.
std::vector<Row> rows() {
    return {
        {"send_pack", [] { return send_pack(0x102B, ">i", 4, 7); }, 0x102B, false, 6,
         bytes({0, 0, 0, 6, 0x10, 0x2B, 0, 0, 0, 7})},
        {"send_hallState_pack", [] { return send_hallState_pack(0x100F, ">i", 4, 7); }, 0x100F, true, 8,
         bytes({0, 0, 0, 8, 0x10, 0x0F, 0, 0, 0, 0, 0, 7})},
        {"send_pack_string16", [] { return send_pack(0x1101, ">hp", 5, 3, "abc"); }, 0x1101, false, 7,
         bytes({0, 0, 0, 7, 0x11, 0x01, 0, 3, 'a', 'b', 'c'})},
        {"send_hallState_i", [] { return send_hallState_i(0x1501, -2); }, 0x1501, true, 8,
         bytes({0, 0, 0, 8, 0x15, 0x01, 0, 0, 0xff, 0xff, 0xff, 0xfe})},
        {"send_hallState_ii", [] { return send_hallState_ii(0x1503, 1, 2); }, 0x1503, true, 12, {}},
        {"send_hallState_iii", [] { return send_hallState_iii(0x1509, 1, 2, 3); }, 0x1509, true, 16, {}},
        {"send_hallState_iiii", [] { return send_hallState_iiii(0x1511, 1, 2, 3, 4); }, 0x1511, true, 20,
         bytes({0, 0, 0, 20, 0x15, 0x11, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4})},
        {"send_hallState_empty", [] { return send_hallState_empty(0x1701); }, 0x1701, true, 4,
         bytes({0, 0, 0, 4, 0x17, 0x01, 0, 0})},
        {"velmora_sendTlv_empty", [] { return velmora_sendTlv(0x1301, nullptr, 0); }, 0x1301, true, 4,
         bytes({0, 0, 0, 4, 0x13, 0x01, 0, 0})},
        {"velmora_sendTlv_bytes", [] { return velmora_sendTlv(0x1313, "\x01\x00\x02", 3); }, 0x1313, true, 7,
         bytes({0, 0, 0, 7, 0x13, 0x13, 0, 0, 1, 0, 2})},
        {"velmora_send_22_1", [] { return velmora_send_22_1("ab"); }, 0x2501, false, 6,
         bytes({0, 0, 0, 6, 0x25, 0x01, 0, 2, 'a', 'b'})},
        // A pointer is read as a pointer, and the fields after it stay in place.
        {"fields_after_a_string", [] { return send_hallState_pack(0x1907, ">ihpB", 11, 9, 2, "xy", 0x1FF); }, 0x1907,
         true, 13, bytes({0, 0, 0, 13, 0x19, 0x07, 0, 0, 0, 0, 0, 9, 0, 2, 'x', 'y', 0xff})},
        // The frame is sized from its fields even when the caller miscounted.
        {"miscounted_body_length", [] { return send_pack(0x1103, ">ii", 3, 1, 2); }, 0x1103, false, 10, {}},
        // Texts longer than their length field are cut at a character boundary.
        {"string8_cut_at_character",
         [] { return send_pack(0x1A01, ">bp", 301, static_cast<int>(kHan300.size()), kHan300.c_str()); }, 0x1A01,
         false, 2 + 1 + 126, {}},
        {"string16_cut_to_field",
         [] { return send_pack(0x1A03, ">Hp", 70002, static_cast<int>(kLong.size()), kLong.c_str()); }, 0x1A03,
         false, 2 + 2 + 65535, {}},
    };
}

class SendBuilders : public ::testing::Test {
protected:
    void SetUp() override {
        NetManager::g_connect("127.0.0.1", peer.port());
        // The connection is only usable once frames have been pumped and the state reaches 2. A
        // failed assertion here makes GoogleTest skip the test body.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override { NetManager::g_close(); }
    eng::LogCapture log;
    LoopbackPeer peer;
};
} // namespace

TEST_F(SendBuilders, EveryBuilderWritesItsCodeHallWordAndLength) {
    auto table = rows();
    // All rows are sent before any frame is read, so frame i belongs to row i only because one
    // connection keeps the order.
    for (auto& r : table) EXPECT_EQ(r.send(), 0) << r.name;
    ASSERT_TRUE(peer.waitForFrames(table.size()));
    auto frames = peer.frames();
    // Must stay fatal, since the loop and the checks after it index frames by row.
    ASSERT_EQ(frames.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Row& r = table[i];
        const std::string& f = frames[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(lengthOf(f), r.n);
        EXPECT_EQ(f.size(), r.n + 4);
        EXPECT_EQ(codeOf(f), r.code);
        if (r.hallWord) {
            // The length is given explicitly because a "\0\0" literal would convert to an empty
            // string.
            EXPECT_EQ(f.substr(6, 2), std::string(2, '\0'));
        }
        if (!r.golden.empty()) {
            EXPECT_TRUE(f == r.golden);
        }
    }
    // The cut texts: a whole number of characters, and the length field says so.
    EXPECT_EQ(static_cast<uint8_t>(frames[13][6]), 126);
    // Offset 7 skips four length bytes, two code bytes and the one-byte text length; this frame
    // has no hall word.
    EXPECT_TRUE(frames[13].substr(7) == kHan300.substr(0, 126));
    EXPECT_EQ(frames[14].substr(6, 2), "\xff\xff");
}

// Each bad request must return -1 by itself, and the peer must then see no trace of it.
TEST_F(SendBuilders, RequestsThatCannotBeBuiltSendNothing) {
    struct Bad {
        const char* name;
        std::function<int()> send;
    } bad[] = {
        {"letter without a value", [] { return send_pack(0x1101, ">ix", 5, 1); }},
        {"negative run length", [] { return send_pack(0x1101, ">hp", 0, -1, "abc"); }},
        {"run without bytes", [] { return send_pack(0x1101, ">hp", 5, 3, nullptr); }},
        {"negative reply length", [] { return velmora_sendTlv(0x1301, "abc", -1); }},
        {"reply without bytes", [] { return velmora_sendTlv(0x1301, nullptr, 2); }},
        {"frame left short of its announced length",
         [] {
             VelmoraFrame f(0x1101, false, 8);
             // Only four bytes go into a frame announced with 8, so send() has to refuse it.
             f.put<">i">(int32_t{1});
             return f.send();
         }},
        {"bytes past the frame's end",
         [] {
             VelmoraFrame f(0x1101, false, 2);
             // Passes only if putBytes refuses the four bytes and send() then fails too; an
             // accepted putBytes would return 0 and fail the check.
             return f.putBytes("abcd", 4) ? 0 : f.send();
         }},
    };
    for (auto& b : bad) EXPECT_EQ(b.send(), -1) << b.name;

    auto previous = velmora_setHeapAllocator([](size_t) -> void* { return nullptr; });
    EXPECT_EQ(send_hallState_i(0x1501, 1), -1) << "allocation failure";
    // The allocator is shared by later sends, so it has to be put back before the good request
    // below.
    velmora_setHeapAllocator(previous);

    // A good request behind the bad ones: anything they had sent would reach the peer ahead of it
    // or during the extra pumping.
    ASSERT_EQ(send_pack(0x1103, ">i", 4, 5), 0);
    ASSERT_TRUE(peer.waitForFrames(1));
    support::pumpFor(120);
    EXPECT_EQ(peer.frames().size(), 1u) << "only the good request went out";
}

TEST(SendLog, SendLineNamesCodeAndLengthButNeverTheBody) {
    eng::LogCapture log;
    send_pack(0x0501, ">hp", 9, 7, "s3cr3t!");
    // Proves that the send was logged at all; without this the loop below could pass on an empty
    // log.
    ASSERT_TRUE(log.contains("send data..."));
    for (const auto& l : log.lines()) EXPECT_EQ(l.find("s3cr3t"), std::string::npos) << l;
}

TEST(CurrentMap, IsTheMainRolesMapOrMinusOneWithoutIt) {
    // Holds only if no earlier test has left a main role behind.
    EXPECT_EQ(getCurMapId(), -1);
    auto* me = new VelmoraRole();  // autoreleased; the global state keeps it
    me->mapId = 12;
    GlobalData::setMainRole(me);
    EXPECT_EQ(getCurMapId(), 12);
    GlobalData::freeMainRole();
    EXPECT_EQ(getCurMapId(), -1);
}
