#include "Net/velmora_friend.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int velmora_receive_10_1(const char*, long len) {
    eng::log("velmora_receive_10_1: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_10_2(const char*, long len) {
    eng::log("velmora_receive_10_2: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_10_11(const char*, long len) {
    eng::log("velmora_receive_10_11: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_10_12(const char*, long len) {
    eng::log("velmora_receive_10_12: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_10_13(const char*, long len) {
    eng::log("velmora_receive_10_13: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_10_16(const char*, long len) {
    eng::log("velmora_receive_10_16: %ld bytes, not decoded yet", len);
    return 0;
}

void velmora_friend_init() {}
void velmora_friend_deinit() {}
