/*
 * Packs item 3, a bare 6-byte header with length 0.
 */
#include "Tlv/Tlv_addEditBox.h"

char* Tlv_addEditBox::getTlvData() {
    return TLV_PACK_ITEM(getTlvDatalen(), ">Hi", 3, 0);
}
