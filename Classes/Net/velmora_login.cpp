#include "Net/velmora_login.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int velmora_receive_serverlist(const char*, long len) {
    eng::log("velmora_receive_serverlist: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_1_6(const char*, long len) {
    eng::log("velmora_receive_1_6: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_1_7(const char*, long len) {
    eng::log("velmora_receive_1_7: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_1_40(const char*, long len) {
    eng::log("velmora_receive_1_40: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_1_41(const char*, long len) {
    eng::log("velmora_receive_1_41: %ld bytes, not decoded yet", len);
    return 0;
}

void velmora_quickstart_init() {}
void velmora_quickstart_deinit() {}

void velmora_msgParse_login(unsigned short code, const char*, long len) {
    eng::log("velmora_msgParse_login: 0x%04X, %ld bytes, not handled yet", code, len);
}
