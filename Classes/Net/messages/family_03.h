/*
 * Describes each battle message as a compile-time row, from which send() takes the code, the head
 * and the field layout; the list at the end hands the same rows to the table test.
 */
#pragma once
// Family 3 (codes 0x12xx): battle. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1203, HallWord::no, ">iBbBbi"> send_3_2{"battleId", "round", "actorPosition", "action", "targetPosition", "param"};
inline constexpr Message<0x1209, HallWord::no, ">ibbhp"> send_3_5{"battleId", "ownPosition", "channel", "text"};
// The one row here with a hall word: its head takes 4 bytes instead of 2, and with 4 + 1 + 1 + 4
// field bytes the body is 14.
inline constexpr Message<0x120B, HallWord::yes, ">iBbi"> send_3_6{"battleId", "round", "position", "roleId"};
inline constexpr Message<0x120F, HallWord::no, ">i"> send_3_8{"roleId"};
inline constexpr Message<0x1211, HallWord::no, ">ii"> send_3_9{"a", "b"};
inline constexpr Message<0x1213, HallWord::no, ">iBi"> send_3_10{"battleId", "round", "roleId"};
// Unlike send_3_10, roleId comes first; both ids are i, so the compiler cannot catch them swapped.
inline constexpr Message<0x121B, HallWord::no, ">iiB"> send_3_14{"roleId", "battleId", "round"};

inline constexpr MessageInfo kFamily3[] = {
    VELMORA_ROW(send_3_2),
    VELMORA_ROW(send_3_5),
    VELMORA_ROW(send_3_6),
    VELMORA_ROW(send_3_8),
    VELMORA_ROW(send_3_9),
    VELMORA_ROW(send_3_10),
    VELMORA_ROW(send_3_14),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<3>{kFamily3};

} // namespace velmora::table
