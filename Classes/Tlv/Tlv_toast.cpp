#include "Tlv/Tlv_toast.h"

#include "eng/Log.h"

// Until the toast is drawn, its text goes to the log.
void Tlv_toast::show(const char* text) {
    if (text) eng::log("toast: %s", text);
}
