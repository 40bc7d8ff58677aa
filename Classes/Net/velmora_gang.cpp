#include "Net/velmora_gang.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int velmora_receive_15_2(const char*, long len) {
    eng::log("velmora_receive_15_2: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_15_12(const char*, long len) {
    eng::log("velmora_receive_15_12: %ld bytes, not decoded yet", len);
    return 0;
}
