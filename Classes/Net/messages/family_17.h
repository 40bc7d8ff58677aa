#pragma once
// Family 17 (codes 0x20xx): messages without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x2003, HallWord::no, ">ii"> send_17_2{"a", "b"};
inline constexpr Message<0x2005, HallWord::no, ">iiii"> send_17_3{"a", "b", "c", "d"};
inline constexpr Message<0x2007, HallWord::yes, ">ii"> send_17_4{"a", "b"};

inline constexpr MessageInfo kFamily17[] = {
    VELMORA_ROW(send_17_2),
    VELMORA_ROW(send_17_3),
    VELMORA_ROW(send_17_4),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<17>{kFamily17};

} // namespace velmora::table
