#pragma once
#include <cstdint>

// A looping animation at a map point (0x1002, 0x102A), named by its text (tracked).
struct VelmoraMapEffect {
    int32_t x;
    int32_t y;
    char* name;
};
