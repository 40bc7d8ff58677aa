#pragma once
// Family 6 (codes 0x15xx): role information. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order

} // namespace velmora::table
