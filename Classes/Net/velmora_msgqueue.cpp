#include "Net/velmora_msgqueue.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int velmora_receive_10_4(const char*, long len) {
    eng::log("velmora_receive_10_4: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_10_20(const char*, long len) {
    eng::log("velmora_receive_10_20: %ld bytes, not decoded yet", len);
    return 0;
}

void velmora_msgqueue_init() {}
void velmora_msgqueue_deinit() {}

// No message queue yet: nothing to read.
char* velmora_readAllMessageByRoleId(int, int* size) {
    if (size) *size = 0;
    return nullptr;
}
