#pragma once
// Family 22 (codes 0x25xx): 0x2501. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x2501, HallWord::no,  ">hp"> send_22_1{"text"};

inline constexpr MessageInfo kFamily22[] = {
    VELMORA_ROW(send_22_1),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<22>{kFamily22};

} // namespace velmora::table
