#pragma once
// Family 14 (codes 0x1Dxx): messages without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1D17, HallWord::yes, ">iii"> send_14_12{"a", "b", "count"};  // then count x s32

inline constexpr MessageInfo kFamily14[] = {
    VELMORA_ROW(send_14_12),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<14>{kFamily14};

} // namespace velmora::table
