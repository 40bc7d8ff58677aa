#include "Tlv/Tlv_waitMsgbox.h"

// No wait box exists yet, so there is never one to close.
void Tlv_waitMsgbox::closeWaitMsgBox() {}
