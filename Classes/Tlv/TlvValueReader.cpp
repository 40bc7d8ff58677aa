/*
 * Wraps the bounded reader so that a failed read becomes 0 or null and the caller can go on
 * without testing each field. A negative value length is taken as 0.
 */
#include "Tlv/TlvValueReader.h"

#include "eng/Log.h"

TlvValueReader::TlvValueReader(const char* file, int line, const char* value, int len)
    : r_(file, line, value, len < 0 ? 0 : len), len_(len < 0 ? 0 : len) {}

int32_t TlvValueReader::i32() {
    int32_t v = 0;
    return r_.read<">i">(&v) ? v : 0;
}

int TlvValueReader::u8() {
    uint8_t v = 0;
    return r_.read<">B">(&v) ? v : 0;
}

char* TlvValueReader::str16(int* n) { return counted(false, n); }
char* TlvValueReader::str32(int* n) { return counted(true, n); }

char* TlvValueReader::counted(bool wide, int* n) {
    if (n) *n = 0;
    char* copy = nullptr;
    int32_t count = 0;
    uint16_t count16 = 0;
    // The codec writes the count at the width its format names, so the 16-bit form needs its own
    // variable and is widened afterwards, up to 65535.
    bool read = wide ? r_.read<">ip">(&count, &copy) : r_.read<">Hp">(&count16, &copy);
    if (!wide) count = count16;
    if (!read) {
        velmora_freeEx(copy, r_.file(), r_.line());
        return nullptr;
    }
    if (count == 0) {  // the codec gives an empty run its own two bytes; an empty field is none
        velmora_freeEx(copy, r_.file(), r_.line());
        return nullptr;
    }
    if (n) *n = count;
    return copy;
}

void TlvValueReader::reportShort(const char* window) const {
    if (!r_.ok()) eng::log("%s: the value ends early (%d bytes), opened with the fields read before", window, len_);
}
