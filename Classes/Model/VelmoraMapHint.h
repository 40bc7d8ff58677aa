#pragma once
#include <cstdint>

// A text shown at a map point (0x1002). The text is a tracked allocation owned by whoever
// holds the hint array.
struct VelmoraMapHint {
    int32_t x;
    int32_t y;
    uint8_t r, g, b;
    int8_t textLen;
    char* text;
};
