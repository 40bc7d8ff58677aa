/*
 * Runs a filled window object's own item through the interpreter and applies the 16-bit size limit
 * that window items share.
 */
#include "Tlv/Tlv_common.h"

#include "Tlv/Tlv.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

void Tlv_common::runOwnItem() {
    int len = getTlvDatalen();
    if (len < 0) {
        eng::log("Tlv_common: this window cannot be one item (a count too long for it), refused");
        return;
    }
    // A length of 0 leaves item null, so nothing is run.
    char* item = len > 0 ? getTlvData() : nullptr;
    if (item) start_svrctrl(item, len);
    VELMORA_FREE(item);
}

int Tlv_common::itemLength(long total, const char* kind) {
    if (total > 0xFFFF) {
        eng::log("%s: the item would be %ld bytes, 64 KiB or more; item refused", kind, total);
        return -1;
    }
    return static_cast<int>(total);
}
