#pragma once
// Family 11 (codes 0x1Axx): chat and voice messages. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order

} // namespace velmora::table
