/*
 * Packs item 11, which is a header without any value.
 */
#include "Tlv/Tlv_clearData.h"

char* Tlv_clearData::getTlvData() {
    return TLV_PACK_ITEM(getTlvDatalen(), ">Hi", 11, 0);
}
