#pragma once
#include <cstdint>

// A map point in pixels (x right, y down from the picture's top-left corner); paths are
// contiguous arrays of them from the tracked allocator, owned by whoever receives them.
struct velmoraPointSt {
    int32_t x;
    int32_t y;
};
