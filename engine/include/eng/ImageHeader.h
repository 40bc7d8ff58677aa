#pragma once
// Picture sizes read from file headers without decoding pixels: PNG (the IHDR chunk
// right after the signature) and JPEG (the first start-of-frame segment).
#include <cstddef>
#include <cstdint>

namespace eng {

class ImageHeader {
public:
    // Larger sides are refused as corrupt.
    static constexpr uint32_t kMaxSide = 32768;

    // True with the size in pixels when the bytes begin a PNG or JPEG picture.
    static bool readSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);
    static bool readPngSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);
    static bool readJpegSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);
};

} // namespace eng
