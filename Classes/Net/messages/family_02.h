#pragma once
// Family 2 (codes 0x11xx): map presence and movement. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1101, HallWord::no, ">ibiii"> send_2_1{"mapId", "curLine", "roleId", "x", "y"};
inline constexpr Message<0x1103, HallWord::no, ">ibii"> send_2_3{"mapId", "curLine", "ownRoleId", "otherRoleId"};
inline constexpr Message<0x110D, HallWord::no, ">ibi"> send_2_9{"mapId", "line", "roleId"};

inline constexpr MessageInfo kFamily2[] = {
    VELMORA_ROW(send_2_1),
    VELMORA_ROW(send_2_3),
    VELMORA_ROW(send_2_9),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<2>{kFamily2};

} // namespace velmora::table
