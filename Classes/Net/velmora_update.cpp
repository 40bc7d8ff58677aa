#include "Net/velmora_update.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int update_receive_1(const char*, long len) {
    eng::log("update_receive_1: %ld bytes, not decoded yet", len);
    return 0;
}
