#pragma once
// Codes below 0x1000: codes below 0x1000: leave the game, update messages, account request, server list request. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order
inline constexpr Message<0x0004, HallWord::no,  ">i"> send_leaveGame{"roleId"};
inline constexpr Message<0x0007, HallWord::no,  ">iHpHpHpiiii"> update_versionInfo{"zero", "account", "imei", "imsi", "platform", "resVersion", "reserved1", "reserved2"};
inline constexpr Message<0x0009, HallWord::no,  ">HpiiHp"> update_result{"rspCode", "zero", "result", "json"};
inline constexpr Message<0x0501, HallWord::no,  ">Hp"> account_request{"json"};
inline constexpr Message<0x0601, HallWord::no,  ">i"> request_serverlist{"one"};

inline constexpr MessageInfo kNoFamily[] = {
    VELMORA_ROW(send_leaveGame),
    VELMORA_ROW(update_versionInfo),
    VELMORA_ROW(update_result),
    VELMORA_ROW(account_request),
    VELMORA_ROW(request_serverlist),
};
template <>
inline constexpr std::span<const MessageInfo> kRows<0>{kNoFamily};

} // namespace velmora::table
