#pragma once
#include <cstdint>

#include "Tlv/Tlv_common.h"

// Item 10 without bytes of its own: sends the send buffer under this message code.
class Tlv_sendData : public Tlv_common {
public:
    explicit Tlv_sendData(uint16_t code) : msgCode(code) {}
    char* getTlvData() override;
    int getTlvDatalen() override { return 10; }

private:
    uint16_t msgCode;
};
