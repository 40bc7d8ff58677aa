#include "Tlv/Tlv.h"

#include "Tlv/Tlv_waitMsgbox.h"
#include "eng/Log.h"

// The items are not interpreted yet: only the wait box is closed.
int start_svrctrl(const char*, long len) {
    Tlv_waitMsgbox::closeWaitMsgBox();
    eng::log("start_svrctrl: %ld bytes, not interpreted yet", len);
    return 0;
}
