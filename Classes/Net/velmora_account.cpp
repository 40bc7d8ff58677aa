#include "Net/velmora_account.h"

#include "eng/Log.h"

// Not decoded yet: the body is only counted.
int account_receive_1(const char*, long len) {
    eng::log("account_receive_1: %ld bytes, not decoded yet", len);
    return 0;
}
