/*
 * Packs ten bytes: tag 10, length 4, code, zero.
 */
#include "Tlv/Tlv_sendData.h"

char* Tlv_sendData::getTlvData() {
    return TLV_PACK_ITEM(getTlvDatalen(), ">HiHh", 10, 4, msgCode, int16_t{0});
}
