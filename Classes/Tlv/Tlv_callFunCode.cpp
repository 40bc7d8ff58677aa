/*
 * Packs item 21: the header, then six 4-byte integers, code first.
 */
#include "Tlv/Tlv_callFunCode.h"

char* Tlv_callFunCode::getTlvData() {
    return TLV_PACK_ITEM(getTlvDatalen(), ">Hiiiiiii", 21, 24, args[0], args[1], args[2], args[3], args[4], args[5]);
}
