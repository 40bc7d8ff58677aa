#pragma once
// Family 12 (codes 0x1Bxx): item storage. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1B1F, HallWord::yes, ">iihp"> send_12_17{"roleId", "gridId", "quantity"};
inline constexpr Message<0x1B23, HallWord::no, ">III"> send_12_19{"a", "b", "c"};
inline constexpr Message<0x1B27, HallWord::yes, ">II"> send_12_21{"a", "b"};
inline constexpr Message<0x1B29, HallWord::yes, ">II"> send_12_22{"a", "b"};
inline constexpr Message<0x1B2D, HallWord::yes, ">ii"> send_12_24{"a", "b"};
inline constexpr Message<0x1B31, HallWord::yes, ">i"> send_12_26{"a"};

inline constexpr MessageInfo kFamily12[] = {
    VELMORA_ROW(send_12_17),
    VELMORA_ROW(send_12_19),
    VELMORA_ROW(send_12_21),
    VELMORA_ROW(send_12_22),
    VELMORA_ROW(send_12_24),
    VELMORA_ROW(send_12_26),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<12>{kFamily12};

} // namespace velmora::table
