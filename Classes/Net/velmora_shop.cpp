#include "Net/velmora_shop.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int velmora_receive_13_3(const char*, long len) {
    eng::log("velmora_receive_13_3: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_13_4(const char*, long len) {
    eng::log("velmora_receive_13_4: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_13_5(const char*, long len) {
    eng::log("velmora_receive_13_5: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_13_35(const char*, long len) {
    eng::log("velmora_receive_13_35: %ld bytes, not decoded yet", len);
    return 0;
}
