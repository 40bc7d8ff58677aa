#pragma once
// Family 11 (codes 0x1Axx): chat and voice messages. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1A01, HallWord::no,  ">ibiBp"> send_11_1{"mapId", "line", "roleId", "text"};
inline constexpr Message<0x1A03, HallWord::no,  ">iihp"> send_11_2{"channel", "roleId", "text"};
inline constexpr Message<0x1A09, HallWord::no,  ">ibp"> send_11_5{"roleId", "text"};
inline constexpr Message<0x1A15, HallWord::no,  ">ibiiip"> send_11_7{"mapId", "line", "roleId", "channel", "voice"};

inline constexpr MessageInfo kFamily11[] = {
    VELMORA_ROW(send_11_1),
    VELMORA_ROW(send_11_2),
    VELMORA_ROW(send_11_5),
    VELMORA_ROW(send_11_7),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<11>{kFamily11};

} // namespace velmora::table
