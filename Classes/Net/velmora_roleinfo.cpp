#include "Net/velmora_roleinfo.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int velmora_receive_6_2(const char*, long len) {
    eng::log("velmora_receive_6_2: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_6_13(const char*, long len) {
    eng::log("velmora_receive_6_13: %ld bytes, not decoded yet", len);
    return 0;
}
