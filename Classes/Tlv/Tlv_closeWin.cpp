#include "Tlv/Tlv_closeWin.h"

#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"

char* Tlv_closeWin::getTlvData() {
    auto* item = static_cast<char*>(VELMORA_MALLOC(getTlvDatalen()));
    if (item) packBounded(item, getTlvDatalen(), ">Hii", 1, 4, winId);
    return item;
}
