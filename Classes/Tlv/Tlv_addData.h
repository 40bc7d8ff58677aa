#pragma once
#include "Tlv/Tlv_common.h"

// Item 2: appends an integer (its low 1, 2 or 4 bytes, big-endian) or a byte run to the
// send buffer. A byte run is kept by pointer only: it must outlive the item's production.
class Tlv_addData : public Tlv_common {
public:
    Tlv_addData() = default;
    Tlv_addData(int value, int size) { addData(value, size); }
    Tlv_addData(const void* bytes, int size) { addData(bytes, size); }

    void addData(int value, int size);
    void addData(const void* bytes, int size);

    // Null, and length -1, for a negative size or a run of 64 KiB or more (its u16 count
    // cannot hold it) or a null run with a size above 0.
    char* getTlvData() override;
    int getTlvDatalen() override;

private:
    enum { kInteger = 0, kBytes = 1 };
    int kind = kInteger;
    int intValue = 0;
    const unsigned char* bytes = nullptr;
    int size = 0;
};
