#pragma once
// Item, pet and storage messages: routed here by the dispatcher, still to be written.
#include <cstdint>

// One inventory cell, in the wire order of 0x1402 entries.
struct VelmoraPackageGridSt {
    int16_t gridId;
    int16_t flags;
    int16_t usage;
    uint16_t picture;
    uint16_t infoLen;
    char* info;  // tracked
    int16_t count;
    VelmoraPackageGridSt* next;  // the inventory panel's list; not on the wire
};

// 0x1402, into a record the caller zeroes.
struct Velmora_Protocal_5_1 {
    int16_t count;
    VelmoraPackageGridSt* grids;  // tracked, null when count is below 1
};

// 0, or -1 to drop the message.
int velmora_receive_5_1(const char* data, long len, Velmora_Protocal_5_1* record);
