#pragma once
#include "Common/AutoReleaseNode.h"
#include "Tlv/Tlv_common.h"

// Item 12: back to the start screen. A node that autoreleases itself, so its creator never
// deletes it.
class Tlv_exitGame : public Tlv_common, public AutoReleaseNode {
public:
    ~Tlv_exitGame() override = default;
    char* getTlvData() override;
    int getTlvDatalen() override { return 6; }

    // returnLogin.
    static void exit();
};
