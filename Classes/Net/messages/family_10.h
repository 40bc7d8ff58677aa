/*
 * Ties ten message codes to their hall word choice, wire format and argument names, and exposes
 * the rows as kRows<10> through the kFamily10 array.
 */
#pragma once
// Family 10 (codes 0x19xx): friends, contacts, private messages. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x1903, HallWord::no,  ">i"> send_10_2{"myRoleId"};
// Four format letters share three names: h and p together make up the text, a 16-bit length
// followed by its bytes.
inline constexpr Message<0x1907, HallWord::yes, ">iihp"> send_10_4{"targetId", "myRoleId", "text"};
inline constexpr Message<0x1909, HallWord::yes, ">ii"> send_10_5{"contactId", "myRoleId"};
inline constexpr Message<0x190B, HallWord::yes, ">ii"> send_10_6{"contactId", "myRoleId"};
inline constexpr Message<0x190F, HallWord::yes, ">ii"> send_10_8{"contactId", "myRoleId"};
inline constexpr Message<0x1911, HallWord::yes, ">ii"> send_10_9{"contactId", "myRoleId"};
inline constexpr Message<0x1921, HallWord::yes, ">ii"> send_10_17{"contactId", "myRoleId"};
inline constexpr Message<0x1923, HallWord::yes, ">ii"> send_10_18{"contactId", "myRoleId"};
inline constexpr Message<0x192A, HallWord::no,  ">i"> send_10_22{"myRoleId"};
// The length before the bytes is a 32-bit i, not the h of send_10_4, so voice data is not bound to
// the 16-bit limit of a text.
inline constexpr Message<0x192D, HallWord::no,  ">iiip"> send_10_23{"targetId", "myRoleId", "voice"};

inline constexpr MessageInfo kFamily10[] = {
    VELMORA_ROW(send_10_2),
    VELMORA_ROW(send_10_4),
    VELMORA_ROW(send_10_5),
    VELMORA_ROW(send_10_6),
    VELMORA_ROW(send_10_8),
    VELMORA_ROW(send_10_9),
    VELMORA_ROW(send_10_17),
    VELMORA_ROW(send_10_18),
    VELMORA_ROW(send_10_22),
    VELMORA_ROW(send_10_23),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<10>{kFamily10};

} // namespace velmora::table
