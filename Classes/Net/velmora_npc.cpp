#include "Net/velmora_npc.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int velmora_receive_4_14(const char*, long len) {
    eng::log("velmora_receive_4_14: %ld bytes, not decoded yet", len);
    return 0;
}
