#include "Net/velmora_map.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.

void velmora_msgParse_map(unsigned short code, const char*, long len) {
    eng::log("velmora_msgParse_map: 0x%04X, %ld bytes, not handled yet", code, len);
}
