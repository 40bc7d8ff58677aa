#include "Net/velmora_item.h"

#include "eng/Log.h"

// Not decoded yet: the record stays empty.
int velmora_receive_5_1(const char*, long len, Velmora_Protocal_5_1*) {
    eng::log("velmora_receive_5_1: %ld bytes, not decoded yet", len);
    return 0;
}
