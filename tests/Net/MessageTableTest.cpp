// The message table as a whole: every row's hall word agrees with the protocol's two lists,
// and every row's sender puts out the frame the protocol gives for chosen arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_account.h"
#include "Net/velmora_battle.h"
#include "Net/velmora_item.h"
#include "Net/velmora_map.h"
#include "Net/velmora_npc.h"
#include "Net/velmora_reserved.h"
#include "Net/velmora_login.h"
#include "Net/velmora_protocal.h"
#include "Net/velmora_update.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "eng/TempRoots.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"
#include "tests/Net/SocialSenderRows.h"

using support::WireBytes;

namespace {

// The codes sent with a hall word after the code, and those sent without one.
const std::set<unsigned> kWithHallWord = {
    0x1007, 0x100D, 0x100F, 0x1019, 0x102F, 0x1057, 0x120B, 0x1301, 0x1307, 0x1309, 0x130B, 0x1313, 0x131D,
    0x140B, 0x140D, 0x1413, 0x1415, 0x1419, 0x141B, 0x1425, 0x1427, 0x1429, 0x1437, 0x1439, 0x143B, 0x143F,
    0x1441, 0x1443, 0x1501, 0x1503, 0x1509, 0x1511, 0x1517, 0x1519, 0x1521, 0x1529, 0x1601, 0x1613, 0x1627,
    0x162D, 0x1701, 0x1817, 0x1907, 0x1909, 0x190B, 0x190F, 0x1911, 0x1921, 0x1923, 0x1B1F, 0x1B27, 0x1B29,
    0x1B2D, 0x1B31, 0x1C07, 0x1C09, 0x1C13, 0x1C21, 0x1C25, 0x1C44, 0x1D17, 0x1E05, 0x1E07, 0x1E09, 0x1E0B,
    0x1E0D, 0x1E0F, 0x1E11, 0x1E19, 0x1E1B, 0x1E1F, 0x1E21, 0x1E2B, 0x2007, 0x2101, 0x2105, 0x2107, 0x2109,
    0x210B, 0x210D, 0x210F, 0x2201, 0x2203, 0x2205, 0x220B, 0x220D, 0x220F, 0x2213, 0x2215, 0x2217, 0x2219,
    0x221D, 0x2223, 0x2225, 0x222B, 0x222D, 0x222F,
};
// Both lists are kept by hand, apart from the table, so that a wrong flag in a row shows up as a
// disagreement. A new row needs its code in exactly one of them: in neither, the row test reports
// it.
const std::set<unsigned> kWithoutHallWord = {
    0x0004, 0x0007, 0x0009, 0x0501, 0x0601, 0x1001, 0x1005, 0x1009, 0x1015, 0x1023, 0x102B, 0x105D,
    0x1101, 0x1103, 0x110D, 0x1203, 0x1209, 0x120F, 0x1211, 0x1213, 0x121B, 0x1319, 0x152D, 0x161F,
    0x162B, 0x1903, 0x192A, 0x192D, 0x1A01, 0x1A03, 0x1A09, 0x1A15, 0x1B23, 0x2003, 0x2005, 0x2501,
};

// Joins the message families into one list, in the order of kAllRows. The online test sends by
// this order and matches the received frames to rows by position.
std::vector<velmora::MessageInfo> allRows() {
    std::vector<velmora::MessageInfo> rows;
    for (auto family : velmora::table::kAllRows) rows.insert(rows.end(), family.begin(), family.end());
    return rows;
}

} // namespace

// The walk goes from the rows to the lists: each row must be listed, carry the flag its list
// implies, have a code of its own and a format that starts with the big-endian mark.
TEST(MessageTable, EveryRowAgreesWithTheHallWordLists) {
    std::set<unsigned> seen;
    for (const velmora::MessageInfo& r : allRows()) {
        // Adds the sender's name to any failure in this round of the loop, since the checks below
        // mostly print bare values.
        SCOPED_TRACE(r.sender);
        const bool with = kWithHallWord.count(r.code) != 0;
        const bool without = kWithoutHallWord.count(r.code) != 0;
        EXPECT_TRUE(with || without) << "0x" << std::hex << r.code << " is in neither list";
        EXPECT_EQ(r.hallWord, with);
        // insert gives false in second when the code is already in the set, which is how a
        // repeated code is found.
        EXPECT_TRUE(seen.insert(r.code).second) << "two rows for 0x" << std::hex << r.code;
        // Fatal rather than expected, because the next line reads through the pointer.
        ASSERT_NE(r.format, nullptr);
        // sampleFrame skips this first character without looking at it, so it must be there in
        // every row.
        EXPECT_EQ(r.format[0], '>');
    }
}

namespace {
// One call of a named sender and the exact bytes it must produce. A code may have several cases,
// such as 0x1209 with a text and with an empty one; each gives a frame of its own.
struct SendCase {
    unsigned code;
    const char* what;
    std::function<int()> send;  // the named sender (void senders give 0)
    std::string frame;          // the whole frame
};

// Connects to a peer inside the process, so that the frames compared are those that really crossed
// a socket.
class MessageTableOnline : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalData::setServerVersion(3);
        NetManager::g_connect("127.0.0.1", peer.port());
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // established connection.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    // Closing here, before the members are destroyed, ends the connection while the peer it talks
    // to still exists.
    void TearDown() override { NetManager::g_close(); }
    eng::TempRoots roots;
    LoopbackPeer peer;
};

// Lets senders without a result fit the common check for 0. That 0 says nothing about success; for
// these senders only the frame comparison does.
int sent(void (*f)()) {
    f();
    return 0;
}

// The second value is negative so that the sign has to survive: -6 must arrive as FF FF FF FA.
const int32_t kValues[] = {5, -6};
const int32_t kTwoValues[] = {7, -8};
// The last byte is 0xFF and differs from its neighbours, so a copy that stops early, or treats the
// bytes as text, shows up. Without an array the same sender must still write 15 bytes, all zero.
const uint8_t kFifteen[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF};

// The position messages go out only for a loaded map: map 12 on line 2.
int withMap() {
    // The line comes from GlobalData and the map from the scene; the frames of 0x1101 and 0x1103
    // carry them as u8(2) and i32(12). The test holds no reference to the scene, so a case calls
    // this directly before its send.
    GlobalData::setCurLine(2);
    GameScene::create()->getMapLayer()->initWithParam(12, 1005, 0, 0, nullptr, 0, 0, nullptr);
    return 0;
}
// Text lengths count bytes, not characters: the role list frame with this text has length 11,
// which is 2 for the code, 2 + 3 for the text and 4 for the value.
const std::string kHan = "\xe4\xb8\xad";  // one three-byte character

// The expected frames are written out by hand rather than computed from the table. The leading
// length counts everything after itself: the code, the hall word if there is one, and the body.
// "go home" gives 2 + 2 + 4 = 8. For a row with the hall word, the u16(0) after the code is that
// word.
std::vector<SendCase> sendCases() {
    // The text is 71 bytes, so the frame length is 2 + 2 + 71 = 75, the 0x4B below. The code
    // inside the text, 1282, is 0x0502 and differs from the frame's own 0x0501.
    const std::string kOneKey = R"({"code":1282,"msg":{"chnid":"quenlark","gameid":0,"imei":"","imsi":""}})";
    return {
        {0x0004, "leave game", [] { return velmora_send_leaveGame(-2); }, WireBytes().i32(6).u16(0x0004).i32(-2)},
        {0x0007, "version info, empty texts", [] { return sent(update_uploadVersionInfo); },
         WireBytes().i32(28).u16(0x0007).i32(0).u16(0).u16(0).u16(0).i32(2).i32(1).i32(-1).i32(-1)},
        {0x0009, "update result", [] {
             // This sender takes arguments, so it cannot go through sent() and the lambda supplies
             // the 0 itself. Its length sum reads: 2 for the code, 4 for "rc" with its length, 8
             // for two values, and 2 + 31 for the JSON text.
             update_sendUpdateResult(1, "u", "rc", 2);
             return 0;
         },
         WireBytes().i32(2 + 4 + 8 + 2 + 31).u16(0x0009).str16("rc").i32(0).i32(2).str16(R"({"type":1,"url":"u","result":2})")},
        {0x0501, "one-key registration", [] { return sent(account_register_onekey); },
         WireBytes().i32(0x4B).u16(0x0501).str16(kOneKey)},
        {0x0601, "server list request", [] { return velmora_request_serverlist(); },
         WireBytes().i32(6).u16(0x0601).i32(1)},
        {0x1001, "enter with a role", [] { return velmora_send_1_1("acc", 9); },
         WireBytes().i32(2 + 5 + 20).u16(0x1001).str16("acc").i32(9).i32(0).i32(0).i32(960).i32(540)},
        {0x1005, "role list", [] { return velmora_send_1_3(kHan.c_str(), 2); },
         WireBytes().i32(11).u16(0x1005).str16(kHan).i32(2)},
        {0x1007, "create role", [] { return velmora_send_1_4("a", "nm", 101, "", "i"); },
         WireBytes().i32(4 + 3 + 4 + 4 + 2 + 3).u16(0x1007).u16(0).str16("a").i32(101).str16("nm").str16("").str16("i")},
        {0x1009, "heartbeat", [] { return velmora_send_1_5(7); }, WireBytes().i32(12).u16(0x1009).i32(7).u16(0).i32(3)},
        {0x100D, "unsent five fields", [] { return velmora_send_1_8(1, -2, -3, -4, 5); },
         WireBytes().i32(17).u16(0x100D).u16(0).i32(1).i32(-2).u8(-3).u16(-4).u16(5)},
        {0x100F, "go home", [] { return velmora_send_1_9(7); }, WireBytes().i32(8).u16(0x100F).u16(0).i32(7)},
        {0x1015, "two texts and a value", [] { return velmora_send_1_11("ab", nullptr, -1); },
         WireBytes().i32(2 + 4 + 2 + 4).u16(0x1015).str16("ab").str16("").i32(-1)},
        {0x1019, "delete role", [] { return velmora_send_1_13(7); }, WireBytes().i32(8).u16(0x1019).u16(0).i32(7)},
        {0x1023, "counted values", [] { return velmora_send_1_18(2, kValues); },
         WireBytes().i32(14).u16(0x1023).i32(2).i32(5).i32(-6)},
        {0x102B, "entered", [] { return velmora_send_1_22(7); }, WireBytes().i32(6).u16(0x102B).i32(7)},
        {0x102F, "door", [] { return velmora_send_1_24(1, 2, 3, -4, 5); },
         WireBytes().i32(17).u16(0x102F).u16(0).i32(1).i32(2).u8(3).u16(-4).u16(5)},
        {0x1057, "random name", [] { return velmora_send_1_40("ab"); },
         WireBytes().i32(8).u16(0x1057).u16(0).str16("ab")},
        {0x105D, "story over", [] { return velmora_send_1_44(7); }, WireBytes().i32(6).u16(0x105D).i32(7)},
        {0x1101, "position upload", [] { return withMap(), velmora_send_2_1(77, -5, 600); },
         WireBytes().i32(19).u16(0x1101).i32(12).u8(2).i32(77).i32(-5).i32(600)},
        {0x1103, "question about a role", [] { return withMap(), velmora_send_2_3(1, 9); },
         WireBytes().i32(15).u16(0x1103).i32(12).u8(2).i32(1).i32(9)},
        {0x110D, "step report", [] { return velmora_send_2_9(33, -1, 7); },
         WireBytes().i32(11).u16(0x110D).i32(33).u8(-1).i32(7)},
        {0x1203, "command", [] { return velmora_send_3_2(900, 255, 15, 50, -1, 120); },
         WireBytes().i32(14).u16(0x1203).i32(900).u8(255).u8(15).u8(50).u8(-1).i32(120)},
        {0x1209, "chat", [] { return velmora_send_3_5(900, 15, 3, 2, "hi"); },
         WireBytes().i32(12).u16(0x1209).i32(900).u8(15).u8(3).str16("hi")},
        {0x1209, "empty chat is 8 bytes of body", [] { return velmora_send_3_5(900, 15, 5, 0, ""); },
         WireBytes().i32(10).u16(0x1209).i32(900).u8(15).u8(5).u16(0)},
        {0x120B, "call a pet, with the hall word", [] { return velmora_send_3_6(900, 3, 15, 1); },
         WireBytes().i32(14).u16(0x120B).u16(0).i32(900).u8(3).u8(15).i32(1)},
        {0x120F, "battle played", [] { return velmora_send_3_8(1); },
         WireBytes().i32(6).u16(0x120F).i32(1)},
        {0x1211, "two values", [] { return velmora_send_3_9(-1, 2); },
         WireBytes().i32(10).u16(0x1211).i32(-1).i32(2)},
        {0x1213, "round done", [] { return velmora_send_3_10(900, 200, 1); },
         WireBytes().i32(11).u16(0x1213).i32(900).u8(200).i32(1)},
        {0x121B, "heartbeat", [] { return velmora_send_3_14(1, 900, 7); },
         WireBytes().i32(11).u16(0x121B).i32(1).i32(900).u8(7)},
        {0x1301, "talk to an NPC", [] { return velmora_send_4_1(1, 77); },
         WireBytes().i32(12).u16(0x1301).u16(0).i32(1).i32(77)},
        {0x1307, "4-4", [] { return velmora_send_4_4(5); },
         WireBytes().i32(8).u16(0x1307).u16(0).i32(5)},
        {0x1309, "4-5", [] { return velmora_send_4_5(5, 6); },
         WireBytes().i32(12).u16(0x1309).u16(0).i32(5).i32(6)},
        {0x130B, "4-6", [] { return velmora_send_4_6(5, 6); },
         WireBytes().i32(12).u16(0x130B).u16(0).i32(5).i32(6)},
        {0x1313, "4-10", [] { return velmora_send_4_10(5, 6); },
         WireBytes().i32(12).u16(0x1313).u16(0).i32(5).i32(6)},
        {0x1319, "4-13 without the hall word", [] { return velmora_send_4_13(5); },
         WireBytes().i32(6).u16(0x1319).i32(5)},
        {0x131D, "4-15", [] { return velmora_send_4_15(5); },
         WireBytes().i32(8).u16(0x131D).u16(0).i32(5)},
        {0x140B, "use an item", [] { return velmora_send_5_6(1, 120); },
         WireBytes().i32(12).u16(0x140B).u16(0).i32(1).i32(120)},
        {0x140D, "5-7", [] { return velmora_send_5_7(1, 2); },
         WireBytes().i32(12).u16(0x140D).u16(0).i32(1).i32(2)},
        {0x1413, "pet button", [] { return velmora_send_5_10(1); },
         WireBytes().i32(12).u16(0x1413).u16(0).i32(1).i32(0)},
        {0x1415, "5-11", [] { return velmora_send_5_11(1, 2, 3); },
         WireBytes().i32(16).u16(0x1415).u16(0).i32(1).i32(2).i32(3)},
        {0x1419, "5-13", [] { return velmora_send_5_13(1, 2, -3, 4); },
         WireBytes().i32(17).u16(0x1419).u16(0).i32(1).i32(2).u8(-3).i32(4)},
        {0x141B, "5-14", [] { return velmora_send_5_14(1, 2); },
         WireBytes().i32(12).u16(0x141B).u16(0).i32(1).i32(2)},
        {0x1425, "5-19", [] { return velmora_send_5_19(1, 2, 3, "abc"); },
         WireBytes().i32(16).u16(0x1425).u16(0).i32(1).i32(2).str8("abc")},
        {0x1427, "5-20", [] { return velmora_send_5_20(1, 2); },
         WireBytes().i32(12).u16(0x1427).u16(0).i32(1).i32(2)},
        {0x1429, "5-21", [] { return velmora_send_5_21(1); },
         WireBytes().i32(8).u16(0x1429).u16(0).i32(1)},
        {0x1437, "5-28", [] { return velmora_send_5_28(1); },
         WireBytes().i32(8).u16(0x1437).u16(0).i32(1)},
        {0x1439, "5-29", [] { return velmora_send_5_29(1); },
         WireBytes().i32(8).u16(0x1439).u16(0).i32(1)},
        {0x143B, "feed 7 and 9 on grid 120", [] { return velmora_send_5_30(1, 7, 9, 120); },
         WireBytes().i32(20).u16(0x143B).u16(0).i32(1).i32(7).i32(120).i32(9)},
        {0x143F, "5-32", [] { return velmora_send_5_32(1, 2); },
         WireBytes().i32(12).u16(0x143F).u16(0).i32(1).i32(2)},
        {0x1441, "5-33", [] { return velmora_send_5_33(1, 2, 3); },
         WireBytes().i32(16).u16(0x1441).u16(0).i32(1).i32(2).i32(3)},
        {0x1443, "sort the bag", [] { return velmora_send_5_34(1, 100, 159); },
         WireBytes().i32(16).u16(0x1443).u16(0).i32(1).i32(100).i32(159)},
        {0x1601, "7-1", [] { return velmora_send_7_1(1, 2); },
         WireBytes().i32(12).u16(0x1601).u16(0).i32(1).i32(2)},
        {0x1613, "7-10 with bytes", [] { return velmora_send_7_10(1, 2, kFifteen); },
         WireBytes().i32(27).u16(0x1613).u16(0).i32(1).i32(2).raw(std::string(reinterpret_cast<const char*>(kFifteen), 15))},
        {0x1613, "7-10 without bytes: 15 zero bytes", [] { return velmora_send_7_10(1, 2, nullptr); },
         WireBytes().i32(27).u16(0x1613).u16(0).i32(1).i32(2).raw(std::string(15, '\0'))},
        {0x161F, "7-16", [] { return velmora_send_7_16(1, 2, 3, 4); },
         WireBytes().i32(18).u16(0x161F).i32(1).i32(2).i32(3).i32(4)},
        {0x1627, "7-20", [] { return velmora_send_7_20(1, 2, 3); },
         WireBytes().i32(16).u16(0x1627).u16(0).i32(1).i32(2).i32(3)},
        {0x162B, "7-22", [] { return velmora_send_7_22(1, 2, 3); },
         WireBytes().i32(14).u16(0x162B).i32(1).i32(2).i32(3)},
        {0x162D, "7-23", [] { return velmora_send_7_23(1, 2); },
         WireBytes().i32(12).u16(0x162D).u16(0).i32(1).i32(2)},
        {0x1701, "8-1", [] { return velmora_send_8_1(1); },
         WireBytes().i32(8).u16(0x1701).u16(0).i32(1)},
        {0x1817, "9-12", [] { return velmora_send_9_12(1, 2); },
         WireBytes().i32(12).u16(0x1817).u16(0).i32(1).i32(2)},
        {0x1B1F, "deposit one", [] { return velmora_send_12_17(1, 120, "1"); },
         WireBytes().i32(15).u16(0x1B1F).u16(0).i32(1).i32(120).u16(1).u8(0x31)},
        {0x1B23, "12-19 without the hall word", [] { return velmora_send_12_19(0xFFFFFFFFu, 2, 3); },
         WireBytes().i32(14).u16(0x1B23).i32(-1).i32(2).i32(3)},
        {0x1B27, "12-21", [] { return velmora_send_12_21(1, 2); },
         WireBytes().i32(12).u16(0x1B27).u16(0).i32(1).i32(2)},
        {0x1B29, "12-22", [] { return velmora_send_12_22(1, 2); },
         WireBytes().i32(12).u16(0x1B29).u16(0).i32(1).i32(2)},
        {0x1B2D, "12-24", [] { return velmora_send_12_24(1, 2); },
         WireBytes().i32(12).u16(0x1B2D).u16(0).i32(1).i32(2)},
        {0x1B31, "12-26", [] { return velmora_send_12_26(1); },
         WireBytes().i32(8).u16(0x1B31).u16(0).i32(1)},
        {0x1D17, "14-12 with two values", [] { return velmora_send_14_12(1, 2, 2, kTwoValues); },
         WireBytes().i32(24).u16(0x1D17).u16(0).i32(1).i32(2).i32(2).i32(7).i32(-8)},
        {0x1D17, "14-12 with none", [] { return velmora_send_14_12(1, 2, 0, nullptr); },
         WireBytes().i32(16).u16(0x1D17).u16(0).i32(1).i32(2).i32(0)},
        {0x2003, "17-2", [] { return velmora_send_17_2(1, 2); },
         WireBytes().i32(10).u16(0x2003).i32(1).i32(2)},
        {0x2005, "17-3", [] { return velmora_send_17_3(1, 2, 3, 4); },
         WireBytes().i32(18).u16(0x2005).i32(1).i32(2).i32(3).i32(4)},
        {0x2007, "17-4", [] { return velmora_send_17_4(1, 2); },
         WireBytes().i32(12).u16(0x2007).u16(0).i32(1).i32(2)},
        {0x2101, "18-1", [] { return velmora_send_18_1(1, 2, 3, 4); },
         WireBytes().i32(20).u16(0x2101).u16(0).i32(1).i32(2).i32(3).i32(4)},
        {0x2105, "18-3", [] { return velmora_send_18_3(1, 2, 3); },
         WireBytes().i32(16).u16(0x2105).u16(0).i32(1).i32(2).i32(3)},
        {0x2107, "18-4", [] { return velmora_send_18_4(1, 2, 3); },
         WireBytes().i32(16).u16(0x2107).u16(0).i32(1).i32(2).i32(3)},
        {0x2109, "18-5", [] { return velmora_send_18_5(1, 2, 3); },
         WireBytes().i32(16).u16(0x2109).u16(0).i32(1).i32(2).i32(3)},
        {0x210B, "18-6", [] { return velmora_send_18_6(1); },
         WireBytes().i32(8).u16(0x210B).u16(0).i32(1)},
        {0x210D, "18-7", [] { return velmora_send_18_7(1); },
         WireBytes().i32(8).u16(0x210D).u16(0).i32(1)},
        {0x210F, "18-8", [] { return velmora_send_18_8(1, 2); },
         WireBytes().i32(12).u16(0x210F).u16(0).i32(1).i32(2)},
        {0x2501, "text", [] { return velmora_send_22_1("ab"); }, WireBytes().i32(6).u16(0x2501).str16("ab")},
    };
}

// The frame of a row's sample arguments, from the wire encodings alone: b B one byte, h H two,
// i I four, big-endian; a letter before p is the byte length of the text behind it.
std::string sampleFrame(const velmora::MessageInfo& r) {
    // These texts and the numbers below must be the ones each row's sample() passes. Text k is k +
    // 1 bytes long, so a length taken from the wrong argument gives a different frame.
    const char* kTexts[] = {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "ggggggg", "hhhhhhhh"};
    WireBytes body;
    // k counts arguments, not letters: a text takes two letters of the format but moves k on by
    // one. The values therefore line up with the argument positions.
    int k = 0;
    for (const char* f = r.format + 1; *f; ++f, ++k) {
        // Letters other than b, B, h and H count as four bytes wide.
        const int width = (*f == 'b' || *f == 'B') ? 1 : (*f == 'h' || *f == 'H') ? 2 : 4;
        // Looking one letter ahead is fine even at the last one, where f[1] is the terminator.
        const bool text = f[1] == 'p';
        // A number is 0x01020304 plus its position, so all its bytes differ and so do neighbouring
        // arguments. A two-byte field at position 1 takes the low half of 0x01020305 and goes out
        // as 03 05.
        const uint32_t v = text ? static_cast<uint32_t>(std::string(kTexts[k % 8]).size()) : 0x01020304u + k;
        // Writes the highest byte first, as the format's '>' asks. For a text the same loop writes
        // its length: "ccc" behind an h becomes 00 03.
        for (int i = width - 1; i >= 0; --i) body.u8(static_cast<int>(v >> (8 * i)));
        if (text) {
            body.raw(kTexts[k % 8]);
            // Steps over the p, which belongs to the length letter just handled and must not be
            // read as an argument.
            ++f;
        }
    }
    const std::string& b = body.str();
    WireBytes frame;
    // The length covers the body plus 2 bytes of code, and 2 more when the row has the hall word.
    // The four bytes of the length itself are not counted.
    frame.i32(static_cast<int64_t>(b.size()) + (r.hallWord ? 4 : 2)).u16(r.code);
    if (r.hallWord) frame.u16(0);
    return frame.raw(b).str();
}
// The social, shop and gang families' requests: their rows and golden bodies.
std::vector<SendCase> allSendCases() {
    std::vector<SendCase> cases = sendCases();
    for (const socialrows::Row& r : socialrows::rows()) {
        // The golden bodies start after the code and hall word, so that head is built here and the
        // length is then taken over head and body together.
        std::string head = WireBytes().u16(static_cast<int>(r.code)).str() + (r.hallWord ? std::string(2, '\0') : "");
        std::string frame = WireBytes().i32(static_cast<int64_t>(head.size() + r.body.size())).str() + head + r.body;
        // A copy for the lambda to own. The case is run long after this loop, when a reference to
        // r might no longer be valid.
        auto send = r.send;
        cases.push_back({r.code, r.name, [send] { return socialrows::withSocialRole(send); }, frame});
    }
    return cases;
}
} // namespace

// Sends one sample for each row over a single connection, then compares by position. This relies
// on the connection keeping frames whole and in order, and on each sample producing exactly one
// frame.
TEST_F(MessageTableOnline, EveryRowSendsTheFrameOfItsFormat) {
    auto rows = allRows();
    // All samples are sent before any frame is looked at. A sender that fails is named here; its
    // missing frame would otherwise only show as a wrong total.
    for (const velmora::MessageInfo& r : rows) EXPECT_EQ(r.sample(), 0) << r.sender;
    ASSERT_TRUE(peer.waitForFrames(rows.size()));
    auto frames = peer.frames();
    // The wait ends once enough frames are there, so this exact count is what catches a sender
    // that puts out two. It also guards the indexing below.
    ASSERT_EQ(frames.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(frames[i] == sampleFrame(rows[i])) << rows[i].sender;
}

// The row test uses sample arguments; this one calls the functions the game uses, with chosen
// arguments, and so covers what a sender adds or reorders itself. Feeding 7 and 9 on grid 120, for
// instance, puts the grid between the two.
TEST_F(MessageTableOnline, NamedSendersPutOutTheirFrames) {
    auto cases = allSendCases();
    for (const SendCase& c : cases) EXPECT_EQ(c.send(), 0) << c.what;
    ASSERT_TRUE(peer.waitForFrames(cases.size()));
    auto frames = peer.frames();
    ASSERT_EQ(frames.size(), cases.size());
    // The lookup below uses operator[], which gives false for a code that has no row, so such a
    // frame would get no hall word check here.
    std::map<unsigned, bool> hall;
    for (const velmora::MessageInfo& r : allRows()) hall[r.code] = r.hallWord;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_TRUE(frames[i] == cases[i].frame);
        // The table's own view of the same frame: its code, and the hall word where it says so.
        ASSERT_GE(frames[i].size(), 6u);
        // The code sits behind the four length bytes, high byte first. The casts matter where char
        // is signed: a byte from 0x80 up would turn negative and spoil the combined value.
        EXPECT_EQ((static_cast<uint8_t>(frames[i][4]) << 8) | static_cast<uint8_t>(frames[i][5]), cases[i].code);
        if (hall[cases[i].code]) {
            // Offset 6 is 4 bytes of length plus 2 of code. The hall word is expected to be zero
            // in every frame sent from this test.
            EXPECT_EQ(frames[i].substr(6, 2), std::string(2, '\0'));
        }
    }
}
