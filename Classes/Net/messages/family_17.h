#pragma once
// Family 17 (codes 0x20xx): messages without callers. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order

} // namespace velmora::table
