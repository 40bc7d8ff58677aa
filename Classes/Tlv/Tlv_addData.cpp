/*
 * Packs item 2 from either an integer or a byte run. The last addData call decides which one, and
 * getTlvData lays it out after an 8-byte head.
 */
#include "Tlv/Tlv_addData.h"

#include <cstring>

#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

void Tlv_addData::addData(int value, int n) {
    kind = kInteger;
    intValue = value;
    bytes = nullptr;
    size = n;
}

void Tlv_addData::addData(const void* p, int n) {
    kind = kBytes;
    bytes = static_cast<const unsigned char*>(p);
    size = n;
}

int Tlv_addData::getTlvDatalen() {
    // Also guards the copy in getTlvData, which trusts size and bytes once a total is returned.
    if (size < 0 || size > 0xFFFF || (kind == kBytes && size > 0 && !bytes)) return -1;
    // Tag and length take 6 bytes and the count 2, so a 4-byte integer makes 12.
    return 6 + 2 + size;
}

char* Tlv_addData::getTlvData() {
    int total = getTlvDatalen();
    if (total < 0) {
        eng::log("Tlv_addData: %d bytes cannot be one item, refused", size);
        return nullptr;
    }
    auto* item = static_cast<char*>(VELMORA_MALLOC(total));
    if (!item) return nullptr;
    bool plainInteger = kind == kInteger && (size == 1 || size == 2 || size == 4);
    // An integer of another width appends nothing: the count is 0 and zeros follow.
    int count = kind == kBytes || plainInteger ? size : 0;
    VELMORA_PACK(item, total, ">HiH", 2, 2 + size, count);
    if (plainInteger) {
        // Highest byte first: 0x1234 with size 2 is shifted by 8, giving 0x12, then by 0, giving
        // 0x34.
        for (int i = 0; i < size; ++i)
            item[8 + i] = static_cast<char>(static_cast<unsigned>(intValue) >> (8 * (size - 1 - i)));
    } else if (kind == kBytes && size > 0) {
        std::memcpy(item + 8, bytes, static_cast<size_t>(size));
    }
    return item;
}
