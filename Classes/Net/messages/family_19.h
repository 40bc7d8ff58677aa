/*
 * Holds sixteen constant rows with codes, formats and argument names, and makes them available by
 * family number through kFamily19 and kRows<19>.
 */
#pragma once
// Family 19 (codes 0x22xx): shop lists; others without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x2201, HallWord::yes, ">iii"> send_19_1{"a", "b", "c"};
inline constexpr Message<0x2203, HallWord::yes, ">iii"> send_19_2{"a", "b", "c"};
inline constexpr Message<0x2205, HallWord::yes, ">iii"> send_19_3{"a", "b", "c"};
// The codes leave gaps but follow the row number n as 0x2201 + 2 * (n - 1): for this row 0x2201 +
// 10 gives 0x220B, and for send_19_13 0x2201 + 24 gives 0x2219.
inline constexpr Message<0x220B, HallWord::yes, ">iii"> send_19_6{"a", "b", "c"};
// The sixth value, f, is the one unsigned field in this family; the other six here are signed.
inline constexpr Message<0x220D, HallWord::yes, ">iiiiiIi"> send_19_7{"a", "b", "c", "d", "e", "f", "g"};
inline constexpr Message<0x220F, HallWord::yes, ">iiii"> send_19_8{"a", "b", "c", "d"};
inline constexpr Message<0x2213, HallWord::yes, ">iii"> send_19_10{"a", "b", "c"};
inline constexpr Message<0x2215, HallWord::yes, ">iii"> send_19_11{"a", "b", "c"};
inline constexpr Message<0x2217, HallWord::yes, ">iii"> send_19_12{"a", "b", "c"};
inline constexpr Message<0x2219, HallWord::yes, ">ii"> send_19_13{"a", "b"};
inline constexpr Message<0x221D, HallWord::yes, ">iiii"> send_19_15{"a", "b", "c", "d"};
inline constexpr Message<0x2223, HallWord::yes, ">iii"> send_19_18{"a", "b", "c"};
inline constexpr Message<0x2225, HallWord::yes, ">ii"> send_19_19{"a", "b"};
inline constexpr Message<0x222B, HallWord::yes, ">iiiiii"> send_19_22{"a", "b", "c", "d", "e", "f"};
inline constexpr Message<0x222D, HallWord::yes, ">iii"> send_19_23{"a", "b", "c"};
inline constexpr Message<0x222F, HallWord::yes, ">iiiiii"> send_19_24{"a", "b", "c", "d", "e", "f"};

// Each declared row is entered once. The array takes its length from this list, so adding or
// dropping an entry needs no count to be changed.
inline constexpr MessageInfo kFamily19[] = {
    VELMORA_ROW(send_19_1),
    VELMORA_ROW(send_19_2),
    VELMORA_ROW(send_19_3),
    VELMORA_ROW(send_19_6),
    VELMORA_ROW(send_19_7),
    VELMORA_ROW(send_19_8),
    VELMORA_ROW(send_19_10),
    VELMORA_ROW(send_19_11),
    VELMORA_ROW(send_19_12),
    VELMORA_ROW(send_19_13),
    VELMORA_ROW(send_19_15),
    VELMORA_ROW(send_19_18),
    VELMORA_ROW(send_19_19),
    VELMORA_ROW(send_19_22),
    VELMORA_ROW(send_19_23),
    VELMORA_ROW(send_19_24),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<19>{kFamily19};

} // namespace velmora::table
