#pragma once
// Family 1 (codes 0x10xx): login, role list, entering the game, map population. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1001, HallWord::no,  ">hpiiiii"> send_1_1{"account", "roleId", "x", "y", "width", "height"};
inline constexpr Message<0x1005, HallWord::no,  ">hpi"> send_1_3{"account", "serverId"};
inline constexpr Message<0x1007, HallWord::yes, ">hpihphphp"> send_1_4{"account", "roleType", "nickname", "empty", "imei"};
inline constexpr Message<0x1009, HallWord::no,  ">ihi"> send_1_5{"roleId", "zero", "serverVersion"};
inline constexpr Message<0x100D, HallWord::yes, ">iibhh"> send_1_8{"a", "b", "c", "d", "e"};
inline constexpr Message<0x100F, HallWord::yes, ">i"> send_1_9{"roleId"};
inline constexpr Message<0x1015, HallWord::no,  ">hphpi"> send_1_11{"a", "b", "c"};
inline constexpr Message<0x1019, HallWord::yes, ">i"> send_1_13{"roleId"};
inline constexpr Message<0x1023, HallWord::no,  ">i"> send_1_18{"count"};  // then count x s32, see velmora_send_1_18
inline constexpr Message<0x102B, HallWord::no,  ">i"> send_1_22{"roleId"};
inline constexpr Message<0x102F, HallWord::yes, ">iibhh"> send_1_24{"roleId", "mapId", "line", "x", "y"};
inline constexpr Message<0x1057, HallWord::yes, ">Hp"> send_1_40{"account"};
inline constexpr Message<0x105D, HallWord::no,  ">i"> send_1_44{"roleId"};

inline constexpr MessageInfo kFamily1[] = {
    VELMORA_ROW(send_1_1),
    VELMORA_ROW(send_1_3),
    VELMORA_ROW(send_1_4),
    VELMORA_ROW(send_1_5),
    VELMORA_ROW(send_1_8),
    VELMORA_ROW(send_1_9),
    VELMORA_ROW(send_1_11),
    VELMORA_ROW(send_1_13),
    VELMORA_ROW(send_1_18),
    VELMORA_ROW(send_1_22),
    VELMORA_ROW(send_1_24),
    VELMORA_ROW(send_1_40),
    VELMORA_ROW(send_1_44),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<1>{kFamily1};

} // namespace velmora::table
