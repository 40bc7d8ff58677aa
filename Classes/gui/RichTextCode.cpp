/*
 * Converts between integers and the nibble bytes of the markup. The allocating functions hand a
 * fresh buffer to the matching write function, and readInt builds on readByte, so the nibble order
 * is fixed in the two byte-level functions.
 */
#include "gui/RichTextCode.h"

#include <cstdlib>

void writeByteNibbles(unsigned char* out, int value) {
    auto v = static_cast<unsigned>(value) & 0xFFu;
    out[0] = static_cast<unsigned char>(v >> 4);
    out[1] = static_cast<unsigned char>(v & 0x0Fu);
}

void writeIntNibbles(unsigned char* out, int value) {
    // A negative value goes through its two's-complement bits: -1 becomes eight bytes of 15.
    auto v = static_cast<uint32_t>(value);
    // For 0x12345678 the first pass shifts by 24 and writes 1, 2 at out[0..1]; the last shifts by
    // 0 and writes 7, 8 at out[6..7].
    for (int i = 0; i < 4; ++i)
        writeByteNibbles(out + 2 * i, static_cast<int>((v >> (24 - 8 * i)) & 0xFFu));
}

unsigned char* byteToNibbles(int value) {
    auto* out = static_cast<unsigned char*>(std::malloc(kNibbleByteSize));
    if (out) writeByteNibbles(out, value);
    return out;
}

unsigned char* intToNibbles(int value) {
    auto* out = static_cast<unsigned char*>(std::malloc(kNibbleIntSize));
    if (out) writeIntNibbles(out, value);
    return out;
}

unsigned readByte(const unsigned char* p) { return static_cast<unsigned>(p[0]) * 16u + p[1]; }

int32_t readInt(const unsigned char* p) {
    uint32_t v = readByte(p) * (1u << 24) + readByte(p + 2) * (1u << 16) + readByte(p + 4) * (1u << 8) +
                 readByte(p + 6);
    return static_cast<int32_t>(v);
}
