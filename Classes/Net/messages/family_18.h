#pragma once
// Family 18 (codes 0x21xx): messages without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x2101, HallWord::yes, ">iiii"> send_18_1{"a", "b", "c", "d"};
inline constexpr Message<0x2105, HallWord::yes, ">iii"> send_18_3{"a", "b", "c"};
inline constexpr Message<0x2107, HallWord::yes, ">iii"> send_18_4{"a", "b", "c"};
inline constexpr Message<0x2109, HallWord::yes, ">iii"> send_18_5{"a", "b", "c"};
inline constexpr Message<0x210B, HallWord::yes, ">i"> send_18_6{"a"};
inline constexpr Message<0x210D, HallWord::yes, ">i"> send_18_7{"a"};
inline constexpr Message<0x210F, HallWord::yes, ">ii"> send_18_8{"a", "b"};

inline constexpr MessageInfo kFamily18[] = {
    VELMORA_ROW(send_18_1),
    VELMORA_ROW(send_18_3),
    VELMORA_ROW(send_18_4),
    VELMORA_ROW(send_18_5),
    VELMORA_ROW(send_18_6),
    VELMORA_ROW(send_18_7),
    VELMORA_ROW(send_18_8),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<18>{kFamily18};

} // namespace velmora::table
