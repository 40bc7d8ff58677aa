#pragma once
#include "Tlv/Tlv_common.h"

// Item 21: calls a local client function with five arguments.
class Tlv_callFunCode : public Tlv_common {
public:
    Tlv_callFunCode(int code, int a, int b, int c, int d, int e) : args{code, a, b, c, d, e} {}
    char* getTlvData() override;
    int getTlvDatalen() override { return 30; }

private:
    int args[6];
};
