/*
 * Declares the item and pet messages as compile-time rows, all with the hall word, so each body is
 * 4 bytes plus its fields. A row missing from kFamily5 would still send, but the table test would
 * not see it.
 */
#pragma once
// Family 5 (codes 0x14xx): items and pets. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x140B, HallWord::yes, ">ii"> send_5_6{"roleId", "gridId"};
inline constexpr Message<0x140D, HallWord::yes, ">ii"> send_5_7{"a", "b"};
inline constexpr Message<0x1413, HallWord::yes, ">ii"> send_5_10{"roleId", "value"};
inline constexpr Message<0x1415, HallWord::yes, ">iii"> send_5_11{"a", "b", "c"};
// Fields are packed without padding: 4 + 4 + 1 + 4 = 13 bytes. A plain int for c does not compile.
inline constexpr Message<0x1419, HallWord::yes, ">iibi"> send_5_13{"a", "b", "c", "d"};
inline constexpr Message<0x141B, HallWord::yes, ">ii"> send_5_14{"a", "b"};
// The length is one signed byte, so at most 127 bytes of text go out: 50 three-byte characters
// (150 bytes) are cut to 42 (126 bytes).
inline constexpr Message<0x1425, HallWord::yes, ">iibp"> send_5_19{"a", "b", "text"};
inline constexpr Message<0x1427, HallWord::yes, ">ii"> send_5_20{"a", "b"};
inline constexpr Message<0x1429, HallWord::yes, ">i"> send_5_21{"a"};
inline constexpr Message<0x1437, HallWord::yes, ">i"> send_5_28{"a"};
inline constexpr Message<0x1439, HallWord::yes, ">i"> send_5_29{"a"};
// gridId sits between the two pet values; all four are i, so a wrong order still compiles.
inline constexpr Message<0x143B, HallWord::yes, ">iiii"> send_5_30{"roleId", "petValue1", "gridId", "petValue2"};
inline constexpr Message<0x143F, HallWord::yes, ">ii"> send_5_32{"a", "b"};
inline constexpr Message<0x1441, HallWord::yes, ">iii"> send_5_33{"a", "b", "c"};
inline constexpr Message<0x1443, HallWord::yes, ">iii"> send_5_34{"roleId", "first", "last"};

inline constexpr MessageInfo kFamily5[] = {
    VELMORA_ROW(send_5_6),
    VELMORA_ROW(send_5_7),
    VELMORA_ROW(send_5_10),
    VELMORA_ROW(send_5_11),
    VELMORA_ROW(send_5_13),
    VELMORA_ROW(send_5_14),
    VELMORA_ROW(send_5_19),
    VELMORA_ROW(send_5_20),
    VELMORA_ROW(send_5_21),
    VELMORA_ROW(send_5_28),
    VELMORA_ROW(send_5_29),
    VELMORA_ROW(send_5_30),
    VELMORA_ROW(send_5_32),
    VELMORA_ROW(send_5_33),
    VELMORA_ROW(send_5_34),
};
// Replaces the empty default span; without it kAllRows would still compile but hold no rows for
// this family.
template <>
inline constexpr std::span<const MessageInfo> kRows<5>{kFamily5};

} // namespace velmora::table
