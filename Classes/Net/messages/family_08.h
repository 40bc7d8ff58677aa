#pragma once
// Family 8 (codes 0x17xx): team state; others without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1701, HallWord::yes, ">i"> send_8_1{"a"};

inline constexpr MessageInfo kFamily8[] = {
    VELMORA_ROW(send_8_1),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<8>{kFamily8};

} // namespace velmora::table
