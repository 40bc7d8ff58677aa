/*
 * Reads an image's width and height from the first bytes of PNG or JPEG data without decoding it.
 * Both readers check bounds before reading and write the outputs just on success, so readSize can
 * try one after the other.
 */
#include "eng/ImageHeader.h"

#include <cstring>

namespace eng {
namespace {
uint32_t be32(const uint8_t* p) {
    // Widened before shifting, since a high byte shifted by 24 would overflow a signed int.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint32_t be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | uint32_t(p[1]); }
bool plausible(uint32_t w, uint32_t h) {
    return w > 0 && h > 0 && w <= ImageHeader::kMaxSide && h <= ImageHeader::kMaxSide;
}
} // namespace

bool ImageHeader::readPngSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // signature 8, chunk length 4, type 4, width 4, height 4
    if (!data || size < 24 || std::memcmp(data, kSignature, 8) != 0) return false;
    // The first chunk must be the header and hold at least the two 4-byte sides.
    if (be32(data + 8) < 8 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
    uint32_t w = be32(data + 16), h = be32(data + 20);
    if (!plausible(w, h)) return false;
    width = w;
    height = h;
    return true;
}

bool ImageHeader::readJpegSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t i = 2;
    while (i + 1 < size) {
        if (data[i] != 0xFF) return false;
        uint8_t marker = data[i + 1];
        // Moves one byte, so the last 0xFF of a run is the one paired with the marker.
        if (marker == 0xFF) { ++i; continue; }  // fill byte
        i += 2;
        // Markers without a length: TEM, RSTn, SOI, EOI.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
        if (i + 2 > size) return false;
        uint32_t len = be16(data + i);
        // The length counts its own two bytes, so less than 2 is invalid and each segment moves
        // the loop forward.
        if (len < 2 || i + len > size) return false;
        // Frame headers are 0xC0 to 0xCF, except for the tables at 0xC4 and 0xCC and the reserved
        // 0xC8.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // length 2, precision 1, height 2, width 2
            if (len < 7) return false;
            // JPEG stores the height before the width.
            uint32_t h = be16(data + i + 3), w = be16(data + i + 5);
            if (!plausible(w, h)) return false;
            width = w;
            height = h;
            return true;
        }
        // With i at 4 and a length of 16, the next marker is read at 20.
        i += len;
    }
    return false;
}

bool ImageHeader::readSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    return readPngSize(data, size, width, height) || readJpegSize(data, size, width, height);
}

} // namespace eng
