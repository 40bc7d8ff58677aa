#pragma once
#include "Tlv/Tlv_common.h"

// Item 1: closes the window with this id (0, the default: the top client popup).
class Tlv_closeWin : public Tlv_common {
public:
    Tlv_closeWin() = default;
    explicit Tlv_closeWin(int id) : winId(id) {}
    void setWinId(int id) { winId = id; }
    char* getTlvData() override;
    int getTlvDatalen() override { return 10; }

private:
    int winId = 0;
};
