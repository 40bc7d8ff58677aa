#pragma once
// The byte markup of styled text: plain UTF-8 interleaved with one-byte control codes.
// Numbers inside codes are nibble bytes (each 0..15): a byte is two of them, high half
// first; a 32-bit integer is its four bytes, most significant first, as eight nibbles.
// A length n is such an integer and is followed by n raw bytes that are skipped by
// count, so they may hold any value, control codes included.
#include <cstdint>

enum RichTextCode : unsigned char {
    RICHTEXT_COLOR_PUSH = 0x02,      // R, G, B nibble pairs
    RICHTEXT_COLOR_POP = 0x03,
    RICHTEXT_NEWLINE = 0x0A,         // 0x0D breaks a line too; CR LF is two breaks
    RICHTEXT_NEWLINE_CR = 0x0D,
    RICHTEXT_IMAGE = 0x11,           // n, then the sprite-frame name or file path
    RICHTEXT_BGCOLOR_PUSH = 0x12,    // R, G, B nibble pairs
    RICHTEXT_BGCOLOR_POP = 0x13,
    RICHTEXT_LINK_BEGIN = 0x14,      // n, then the payload: a 32-bit integer and a script
    RICHTEXT_LINK_END = 0x15,
    RICHTEXT_SIZE_PUSH = 0x16,       // size as 8 nibbles
    RICHTEXT_SIZE_POP = 0x17,
    RICHTEXT_FONT_PUSH = 0x18,       // n, then the font family name
    RICHTEXT_FONT_POP = 0x19,
    RICHTEXT_STROKE_PUSH = 0x1A,     // R, G, B, A nibble pairs, then the width as 8 nibbles
    RICHTEXT_STROKE_POP = 0x1B,      // pops colour and width together
    RICHTEXT_ANIMATION = 0x1C,       // n, animation name, m, action name
};

// Bytes in a nibble pair and in a nibble integer.
constexpr int kNibbleByteSize = 2;
constexpr int kNibbleIntSize = 8;

// A new 2-byte buffer with the nibble pair of the low byte of value; release with free.
// Null when the heap is exhausted.
unsigned char* byteToNibbles(int value);
// A new 8-byte buffer with the 32-bit value as four nibble pairs; release with free.
unsigned char* intToNibbles(int value);
// Writes the pair / the eight nibbles at out (which must have room).
void writeByteNibbles(unsigned char* out, int value);
void writeIntNibbles(unsigned char* out, int value);

// p[0] x 16 + p[1], computed unsigned, so bytes outside 0..15 read back without
// overflow (a colour channel keeps the low 8 bits of it).
unsigned readByte(const unsigned char* p);
// The four pairs as one 32-bit two's-complement integer, most significant first,
// computed unsigned so that no value overflows.
int32_t readInt(const unsigned char* p);
