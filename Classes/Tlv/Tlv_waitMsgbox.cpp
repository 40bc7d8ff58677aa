#include "Tlv/Tlv_waitMsgbox.h"

#include "eng/Log.h"

// Until the box is drawn, showing it is logged and there is never one to close.
void Tlv_waitMsgbox::show(const char* text, int seconds) { eng::log("wait box: %s (%d s)", text ? text : "", seconds); }

void Tlv_waitMsgbox::closeWaitMsgBox() {}
