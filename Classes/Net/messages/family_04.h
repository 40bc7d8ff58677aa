#pragma once
// Family 4 (codes 0x13xx): NPCs and tasks. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1301, HallWord::yes, ">ii"> send_4_1{"ownRoleId", "npcId"};
inline constexpr Message<0x1307, HallWord::yes, ">i"> send_4_4{"a"};
inline constexpr Message<0x1309, HallWord::yes, ">ii"> send_4_5{"a", "b"};
inline constexpr Message<0x130B, HallWord::yes, ">ii"> send_4_6{"a", "b"};
inline constexpr Message<0x1313, HallWord::yes, ">ii"> send_4_10{"a", "b"};
inline constexpr Message<0x1319, HallWord::no, ">i"> send_4_13{"a"};
inline constexpr Message<0x131D, HallWord::yes, ">i"> send_4_15{"a"};

inline constexpr MessageInfo kFamily4[] = {
    VELMORA_ROW(send_4_1),
    VELMORA_ROW(send_4_4),
    VELMORA_ROW(send_4_5),
    VELMORA_ROW(send_4_6),
    VELMORA_ROW(send_4_10),
    VELMORA_ROW(send_4_13),
    VELMORA_ROW(send_4_15),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<4>{kFamily4};

} // namespace velmora::table
