/*
 * Describes the family 15 messages as constant rows and collects them in kFamily15, which
 * kRows<15> then offers as a span; a row left out of the array would still compile but would not
 * appear in that span.
 */
#pragma once
// Family 15 (codes 0x1Exx): gang. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1E05, HallWord::yes, ">ihp"> send_15_3{"a", "text"};
inline constexpr Message<0x1E07, HallWord::yes, ">ii"> send_15_4{"a", "b"};
// Same layout as send_15_3, an integer and a text with a 16-bit length, so the code is what tells
// the two apart.
inline constexpr Message<0x1E09, HallWord::yes, ">ihp"> send_15_5{"a", "text"};
inline constexpr Message<0x1E0B, HallWord::yes, ">iii"> send_15_6{"a", "b", "c"};
inline constexpr Message<0x1E0D, HallWord::yes, ">iiii"> send_15_7{"a", "b", "c", "d"};
inline constexpr Message<0x1E0F, HallWord::yes, ">iii"> send_15_8{"a", "b", "c"};
inline constexpr Message<0x1E11, HallWord::yes, ">ii"> send_15_9{"a", "b"};
inline constexpr Message<0x1E19, HallWord::yes, ">ii"> send_15_13{"a", "b"};
inline constexpr Message<0x1E1B, HallWord::yes, ">ii"> send_15_14{"a", "b"};
inline constexpr Message<0x1E1F, HallWord::yes, ">ii"> send_15_16{"a", "b"};
inline constexpr Message<0x1E21, HallWord::yes, ">ii"> send_15_17{"a", "b"};
inline constexpr Message<0x1E2B, HallWord::yes, ">i"> send_15_22{"a"};

inline constexpr MessageInfo kFamily15[] = {
    VELMORA_ROW(send_15_3),
    VELMORA_ROW(send_15_4),
    VELMORA_ROW(send_15_5),
    VELMORA_ROW(send_15_6),
    VELMORA_ROW(send_15_7),
    VELMORA_ROW(send_15_8),
    VELMORA_ROW(send_15_9),
    VELMORA_ROW(send_15_13),
    VELMORA_ROW(send_15_14),
    VELMORA_ROW(send_15_16),
    VELMORA_ROW(send_15_17),
    VELMORA_ROW(send_15_22),
};
// The span does not copy the rows, it points at kFamily15; that array has static storage, so the
// view stays valid for the whole run.
template <>
inline constexpr std::span<const MessageInfo> kRows<15>{kFamily15};

} // namespace velmora::table
