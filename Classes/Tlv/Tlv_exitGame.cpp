/*
 * Builds the bare item 12, a header with value length 0, and forwards exit to returnLogin.
 */
#include "Tlv/Tlv_exitGame.h"

#include "Util/Utils.h"

char* Tlv_exitGame::getTlvData() {
    return TLV_PACK_ITEM(getTlvDatalen(), ">Hi", 12, 0);
}

void Tlv_exitGame::exit() { returnLogin(); }
