#pragma once
// Family 9 (codes 0x18xx): messages without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1817, HallWord::yes, ">ii"> send_9_12{"a", "b"};

inline constexpr MessageInfo kFamily9[] = {
    VELMORA_ROW(send_9_12),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<9>{kFamily9};

} // namespace velmora::table
