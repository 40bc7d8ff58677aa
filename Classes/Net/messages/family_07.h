#pragma once
// Family 7 (codes 0x16xx): messages without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1601, HallWord::yes, ">ii"> send_7_1{"a", "b"};
inline constexpr Message<0x1613, HallWord::yes, ">ii"> send_7_10{"a", "b"};  // then 15 bytes, see velmora_send_7_10
inline constexpr Message<0x161F, HallWord::no, ">iiii"> send_7_16{"a", "b", "c", "d"};
inline constexpr Message<0x1627, HallWord::yes, ">iii"> send_7_20{"a", "b", "c"};
inline constexpr Message<0x162B, HallWord::no, ">iii"> send_7_22{"a", "b", "c"};
inline constexpr Message<0x162D, HallWord::yes, ">ii"> send_7_23{"a", "b"};

inline constexpr MessageInfo kFamily7[] = {
    VELMORA_ROW(send_7_10),
    VELMORA_ROW(send_7_1),
    VELMORA_ROW(send_7_16),
    VELMORA_ROW(send_7_20),
    VELMORA_ROW(send_7_22),
    VELMORA_ROW(send_7_23),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<7>{kFamily7};

} // namespace velmora::table
