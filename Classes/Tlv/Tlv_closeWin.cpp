/*
 * Packs item 1, whose 4-byte value is the window id.
 */
#include "Tlv/Tlv_closeWin.h"

char* Tlv_closeWin::getTlvData() {
    return TLV_PACK_ITEM(getTlvDatalen(), ">Hii", 1, 4, winId);
}
