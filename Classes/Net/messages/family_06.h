/*
 * Declares the family 6 messages as compile-time rows, each tying a code, a hall word choice and a
 * wire format to argument names, then lists them in kFamily6 and publishes that array as kRows<6>,
 * so a row must be both declared and listed to be reached through the span.
 */
#pragma once
// Family 6 (codes 0x15xx): role information. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1501, HallWord::yes, ">iii"> send_6_1{"targetRoleId", "ownRoleId", "kind"};
inline constexpr Message<0x1503, HallWord::yes, ">i"> send_6_2{"a"};
inline constexpr Message<0x1509, HallWord::yes, ">ibi"> send_6_5{"a", "b", "c"};
// Names go by wire position, not by alphabet: the first integer is b and the second a, so sorting
// them would mislabel both.
inline constexpr Message<0x1511, HallWord::yes, ">ii"> send_6_9{"b", "a"};
inline constexpr Message<0x1517, HallWord::yes, ">iii"> send_6_12{"roleId", "value", "one"};
inline constexpr Message<0x1519, HallWord::yes, ">ii"> send_6_13{"a", "b"};
inline constexpr Message<0x1521, HallWord::yes, ">ibh"> send_6_17{"a", "b", "c"};
inline constexpr Message<0x1529, HallWord::yes, ">i"> send_6_21{"a"};
inline constexpr Message<0x152D, HallWord::no,  ">i"> send_6_23{"a"};

inline constexpr MessageInfo kFamily6[] = {
    VELMORA_ROW(send_6_1),
    VELMORA_ROW(send_6_2),
    VELMORA_ROW(send_6_5),
    VELMORA_ROW(send_6_9),
    VELMORA_ROW(send_6_12),
    VELMORA_ROW(send_6_13),
    VELMORA_ROW(send_6_17),
    VELMORA_ROW(send_6_21),
    VELMORA_ROW(send_6_23),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<6>{kFamily6};

} // namespace velmora::table
