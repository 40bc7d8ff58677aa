#include "Tlv/Tlv_msgbox.h"

#include "eng/Log.h"

// Until the box is drawn, its text goes to the log.
void Tlv_msgbox::show(const char* text) {
    if (text && *text) eng::log("msgbox: %s", text);
}
