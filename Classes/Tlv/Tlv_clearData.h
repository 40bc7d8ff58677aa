#pragma once
#include "Tlv/Tlv_common.h"

// Item 11: empties the send buffer. Client-built scripts begin with it.
class Tlv_clearData : public Tlv_common {
public:
    char* getTlvData() override;
    int getTlvDatalen() override { return 6; }
};
