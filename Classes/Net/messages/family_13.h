#pragma once
// Family 13 (codes 0x1Cxx): shop. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1C07, HallWord::yes, ">iii"> send_13_4{"tabId", "version", "roleId"};
inline constexpr Message<0x1C09, HallWord::yes, ">IIIIII"> send_13_5{"version", "roleId", "count", "objType", "itemId", "equipLevel"};
inline constexpr Message<0x1C13, HallWord::yes, ">IIIIII"> send_13_10{"version", "roleId", "count", "objType", "itemId", "equipLevel"};
inline constexpr Message<0x1C21, HallWord::yes, ">IIIIII"> send_13_17{"version", "roleId", "count", "objType", "itemId", "equipLevel"};
inline constexpr Message<0x1C25, HallWord::yes, ">IIIIII"> send_13_19{"version", "roleId", "count", "objType", "itemId", "equipLevel"};
inline constexpr Message<0x1C44, HallWord::yes, ">i"> send_13_35{"roleId"};

inline constexpr MessageInfo kFamily13[] = {
    VELMORA_ROW(send_13_4),
    VELMORA_ROW(send_13_5),
    VELMORA_ROW(send_13_10),
    VELMORA_ROW(send_13_17),
    VELMORA_ROW(send_13_19),
    VELMORA_ROW(send_13_35),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<13>{kFamily13};

} // namespace velmora::table
