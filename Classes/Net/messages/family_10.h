#pragma once
// Family 10 (codes 0x19xx): friends, contacts, private messages. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order

} // namespace velmora::table
