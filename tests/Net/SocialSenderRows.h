/*
 * Pairs each sender with the code, hall word flag and body bytes that its frame must carry, so
 * that a single loop can check them all. rows() builds the table without sending anything; a
 * request goes out when the caller runs a row's send. That call belongs inside withSocialRole,
 * which puts the role, line and tab list version in place, passes on the result and clears them
 * again. Rows that take values from this global state would not match their bodies without it. The
 * functions and constants are inline, so several test files can include the header.
 */
#pragma once
// The requests of the role information, contact, private message, chat, shop and gang
// families with chosen arguments and the body the protocol gives for them (after the code
// and the hall word). The sends that read the main role expect role 77 on map 12, line 2,
// and a shop tab list of version 31 (withSocialRole sets them up).
#include <functional>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_gang.h"
#include "Net/velmora_msgqueue.h"
#include "Net/velmora_roleinfo.h"
#include "Net/velmora_shop.h"
#include "support/WireBytes.h"

namespace socialrows {
using support::WireBytes;

// The body leaves out what comes before it, so a caller has to add the length, the code and, if
// hallWord is set, two zero bytes. For 6_1 the length is 2 + 2 + 12 = 16.
struct Row {
    const char* name;
    std::function<int()> send;
    unsigned code;
    bool hallWord;
    std::string body;  // after the code and the hall word
};

// These helpers cover bodies made only of 32-bit values, four bytes each, in the order given. Rows
// with narrower fields or texts spell out their WireBytes instead, because the width of each field
// is part of what is checked.
inline std::string ii(int a, int b) { return WireBytes().i32(a).i32(b).str(); }
inline std::string iii(int a, int b, int c) { return WireBytes().i32(a).i32(b).i32(c).str(); }
inline std::string iiii(int a, int b, int c, int d) { return WireBytes().i32(a).i32(b).i32(c).i32(d).str(); }
// Six ints, 24 bytes: the shape shared by the purchase requests and some of the 19 family.
inline std::string six(int a, int b, int c, int d, int e, int f) {
    return WireBytes().i32(a).i32(b).i32(c).i32(d).i32(e).i32(f).str();
}
inline std::string one(int a) { return WireBytes().i32(a).str(); }

inline const std::string kHan = "\xe4\xb8\xad";  // one three-byte character
// The size is counted in copies of s, not in bytes; n of 0 gives an empty string.
inline std::string repeat(const std::string& s, size_t n) {
    std::string r;
    for (size_t i = 0; i < n; ++i) r += s;
    return r;
}
// Built from kHan, so it has to stay below it: these constants are initialised in the order in
// which they are defined. Its length is over both one-byte limits, 127 and 255, so it is cut
// either way.
inline const std::string kHan300 = repeat(kHan, 100);    // 300 bytes
// Over 32767 but under 65535, so a sender that treated its length as unsigned would let the text
// through whole and fail the row.
inline const std::string kLong = repeat("a", 40000);     // past a signed 16-bit length

inline std::vector<Row> rows() {
    // The cut texts follow from the length field. A limit of 255 holds exactly 85 three-byte
    // characters, so 11_1 keeps 255 bytes; a limit of 127 holds 42, so 11_5 keeps 126 and no half
    // character. Negative arguments check the narrowing: -2 in the one-byte field of 6_5 is 0xFE,
    // and -3 in the 16-bit field of 6_17 is 0xFFFD. Unsigned arguments keep their bits, so
    // 0xFFFFFFFF in 13_5 equals -1 and 0x80000000 in 19_7 equals INT32_MIN.
    return {
        // Role information.
        {"6_1", [] { return velmora_send_6_1(11, 22, 4); }, 0x1501, true, iii(11, 22, 4)},
        {"6_2", [] { return velmora_send_6_2(5); }, 0x1503, true, one(5)},
        {"6_5", [] { return velmora_send_6_5(1, -2, 3); }, 0x1509, true, WireBytes().i32(1).u8(-2).i32(3).str()},
        {"6_9 b before a", [] { return velmora_send_6_9(1, 2); }, 0x1511, true, ii(2, 1)},
        {"6_12 own details", [] { return velmora_send_6_12(77, 0); }, 0x1517, true, iii(77, 0, 1)},
        {"6_13", [] { return velmora_send_6_13(3, 4); }, 0x1519, true, ii(3, 4)},
        {"6_17", [] { return velmora_send_6_17(1, 2, -3); }, 0x1521, true, WireBytes().i32(1).u8(2).u16(-3).str()},
        {"6_21", [] { return velmora_send_6_21(9); }, 0x1529, true, one(9)},
        {"6_23 without hall word", [] { return velmora_send_6_23(9); }, 0x152D, false, one(9)},
        // Contacts.
        {"10_2 the lists", [] { return velmora_send_10_2(77); }, 0x1903, false, one(77)},
        {"10_5 delete", [] { return velmora_send_10_5(5, 77); }, 0x1909, true, ii(5, 77)},
        {"10_6 add", [] { return velmora_send_10_6(5, 77); }, 0x190B, true, ii(5, 77)},
        {"10_8 blacklist", [] { return velmora_send_10_8(5, 77); }, 0x190F, true, ii(5, 77)},
        {"10_9 off the blacklist", [] { return velmora_send_10_9(5, 77); }, 0x1911, true, ii(5, 77)},
        {"10_17 go to", [] { return velmora_send_10_17(5, 77); }, 0x1921, true, ii(5, 77)},
        {"10_18 follow", [] { return velmora_send_10_18(5, 77); }, 0x1923, true, ii(5, 77)},
        {"10_22 search", [] { return velmora_send_10_22(77); }, 0x192A, false, one(77)},
        // Private messages: the own id goes before the text.
        {"10_4 a line", [] { return velmora_send_10_4(5, 2, "hi", 77); }, 0x1907, true,
         WireBytes().i32(5).i32(77).str16("hi").str()},
        {"10_4 cut to its 16-bit length", [] { return velmora_send_10_4(5, static_cast<int>(kLong.size()),
                                                                       kLong.c_str(), 77); },
         0x1907, true, WireBytes().i32(5).i32(77).str16(kLong.substr(0, 32767)).str()},
        {"10_23 a clip", [] { return velmora_send_10_23(5, 77, 3, "ogg"); }, 0x192D, false,
         WireBytes().i32(5).i32(77).str32("ogg").str()},
        // Chat, on line 2 of map 12.
        {"11_1 scene", [] { return velmora_send_11_1(12, 77, 2, "hi"); }, 0x1A01, false,
         WireBytes().i32(12).u8(2).i32(77).str8("hi").str()},
        {"11_1 cut to 255 at a character", [] { return velmora_send_11_1(12, 77, 300, kHan300.c_str()); }, 0x1A01,
         false, WireBytes().i32(12).u8(2).i32(77).str8(kHan300.substr(0, 255)).str()},
        {"11_2 world", [] { return velmora_send_11_2(0, 77, 2, "hi"); }, 0x1A03, false,
         WireBytes().i32(0).i32(77).str16("hi").str()},
        {"11_2 cut to 32767", [] { return velmora_send_11_2(4, 77, static_cast<int>(kLong.size()), kLong.c_str()); },
         0x1A03, false, WireBytes().i32(4).i32(77).str16(kLong.substr(0, 32767)).str()},
        {"11_5 team", [] { return velmora_send_11_5(77, 2, "hi"); }, 0x1A09, false,
         WireBytes().i32(77).str8("hi").str()},
        {"11_5 cut to 127 at a character", [] { return velmora_send_11_5(77, 300, kHan300.c_str()); }, 0x1A09, false,
         WireBytes().i32(77).str8(kHan300.substr(0, 126)).str()},
        {"11_7 voice", [] { return velmora_send_11_7(77, 3, 3, "ogg"); }, 0x1A15, false,
         WireBytes().i32(12).u8(2).i32(77).i32(3).str32("ogg").str()},
        // Shop (the tab list's version is 31).
        {"13_35 open", [] { return velmora_send_13_35(77); }, 0x1C44, true, one(77)},
        {"13_4 a tab", [] { return velmora_send_13_4(2); }, 0x1C07, true, iii(2, 31, 77)},
        {"13_5 buy, type 1", [] { return velmora_send_13_5(1, 2, 3, 4, 5, 0xFFFFFFFF); }, 0x1C09, true,
         six(1, 2, 3, 4, 5, -1)},
        {"13_10 buy, other types", [] { return velmora_send_13_10(1, 2, 3, 4, 5, 6); }, 0x1C13, true,
         six(1, 2, 3, 4, 5, 6)},
        {"13_17 buy, type 2", [] { return velmora_send_13_17(1, 2, 3, 4, 5, 6); }, 0x1C21, true,
         six(1, 2, 3, 4, 5, 6)},
        {"13_19 buy, type 3", [] { return velmora_send_13_19(1, 2, 3, 4, 5, 6); }, 0x1C25, true,
         six(1, 2, 3, 4, 5, 6)},
        // Player-run shop lists.
        {"19_1", [] { return velmora_send_19_1(1, 2, 3); }, 0x2201, true, iii(1, 2, 3)},
        {"19_2", [] { return velmora_send_19_2(1, 2, 3); }, 0x2203, true, iii(1, 2, 3)},
        {"19_3", [] { return velmora_send_19_3(1, 2, 3); }, 0x2205, true, iii(1, 2, 3)},
        {"19_6", [] { return velmora_send_19_6(1, 2, 3); }, 0x220B, true, iii(1, 2, 3)},
        {"19_7", [] { return velmora_send_19_7(1, 2, 3, 4, 5, 0x80000000u, 7); }, 0x220D, true,
         WireBytes().i32(1).i32(2).i32(3).i32(4).i32(5).i32(INT32_MIN).i32(7).str()},
        {"19_8", [] { return velmora_send_19_8(1, 2, 3, 4); }, 0x220F, true, iiii(1, 2, 3, 4)},
        {"19_10", [] { return velmora_send_19_10(1, 2, 3); }, 0x2213, true, iii(1, 2, 3)},
        {"19_11", [] { return velmora_send_19_11(1, 2, 3); }, 0x2215, true, iii(1, 2, 3)},
        {"19_12", [] { return velmora_send_19_12(1, 2, 3); }, 0x2217, true, iii(1, 2, 3)},
        {"19_13", [] { return velmora_send_19_13(1, 2); }, 0x2219, true, ii(1, 2)},
        {"19_15", [] { return velmora_send_19_15(1, 2, 3, 4); }, 0x221D, true, iiii(1, 2, 3, 4)},
        {"19_18", [] { return velmora_send_19_18(1, 2, 3); }, 0x2223, true, iii(1, 2, 3)},
        {"19_19", [] { return velmora_send_19_19(1, 2); }, 0x2225, true, ii(1, 2)},
        {"19_22", [] { return velmora_send_19_22(1, 2, 3, 4, 5, 6); }, 0x222B, true, six(1, 2, 3, 4, 5, 6)},
        {"19_23", [] { return velmora_send_19_23(1, 2, 3); }, 0x222D, true, iii(1, 2, 3)},
        {"19_24", [] { return velmora_send_19_24(1, 2, 3, 4, 5, 6); }, 0x222F, true, six(1, 2, 3, 4, 5, 6)},
        // Gangs.
        {"15_3 notice", [] { return velmora_send_15_3(77, 4, "note"); }, 0x1E05, true,
         WireBytes().i32(77).str16("note").str()},
        {"15_4", [] { return velmora_send_15_4(1, 2); }, 0x1E07, true, ii(1, 2)},
        {"15_5", [] { return velmora_send_15_5(77, 2, "ab"); }, 0x1E09, true, WireBytes().i32(77).str16("ab").str()},
        {"15_6", [] { return velmora_send_15_6(1, 2, 3); }, 0x1E0B, true, iii(1, 2, 3)},
        {"15_7", [] { return velmora_send_15_7(1, 2, 3, 4); }, 0x1E0D, true, iiii(1, 2, 3, 4)},
        {"15_8", [] { return velmora_send_15_8(1, 2, 3); }, 0x1E0F, true, iii(1, 2, 3)},
        {"15_9", [] { return velmora_send_15_9(1, 2); }, 0x1E11, true, ii(1, 2)},
        {"15_13", [] { return velmora_send_15_13(1, 2); }, 0x1E19, true, ii(1, 2)},
        {"15_14", [] { return velmora_send_15_14(1, 2); }, 0x1E1B, true, ii(1, 2)},
        {"15_16", [] { return velmora_send_15_16(1, 2); }, 0x1E1F, true, ii(1, 2)},
        {"15_17", [] { return velmora_send_15_17(1, 2); }, 0x1E21, true, ii(1, 2)},
        {"15_22", [] { return velmora_send_15_22(1); }, 0x1E2B, true, one(1)},
    };
}


// Runs the send with the main role, line and tab list version that the bodies expect.
inline int withSocialRole(const std::function<int()>& send) {
    auto* me = new VelmoraRole();  // autoreleased; the global state keeps it
    me->roleId = 77;
    me->mapId = 12;
    GlobalData::setMainRole(me);
    GlobalData::setCurLine(2);
    // Only the version is set; the count and the entries of the tab list stay as they were.
    velmora_shopList.version = 31;
    // The send has to run between the two blocks, while the role is still set, and its result is
    // kept across the clean-up.
    int r = send();
    GlobalData::freeMainRole();
    GlobalData::setCurLine(0);
    velmora_shopList.version = 0;
    return r;
}

} // namespace socialrows
