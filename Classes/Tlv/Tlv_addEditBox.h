#pragma once
#include "Tlv/Tlv_common.h"

// Item 3: appends the typed text of the newest input window.
class Tlv_addEditBox : public Tlv_common {
public:
    char* getTlvData() override;
    int getTlvDatalen() override { return 6; }
};
