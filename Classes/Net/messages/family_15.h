#pragma once
// Family 15 (codes 0x1Exx): gang. See VelmoraMessages.h for how to add a row.
#include "Net/VelmoraMessage.h"

namespace velmora::table {

//  row                                   code    hall word     format        argument names, wire order

} // namespace velmora::table
