#pragma once
#include <cstdint>

// The hero and pet summary (0x100C), read as ">bbbbiiii".
struct Velmora_Protocal_1_7 {
    int8_t levelUp;     // 1 when the hero has just gained a level
    int8_t heroBar[3];  // percent
    int32_t petValue;   // a pet is shown when above 0
    int32_t petBar[3];  // percent
};
