#pragma once
// Reads the fields of a window value (server bytes) one after another through the bounded
// reader. A field that does not fit ends the reading for good: it and every later field read
// as empty (0, null), so a window opens with what came before it. Counted strings and scripts
// are tracked copies with two zero bytes behind them, owned by the caller; a count of 0 gives
// null.
#include <cstdint>

#include "Util/VelmoraReader.h"

class TlvValueReader {
public:
    TlvValueReader(const char* file, int line, const char* value, int len);

    int32_t i32();
    int u8();
    // A u16-counted run (a string) or an s32-counted run (a script); n gets its byte count,
    // 0 when it is empty or missing.
    char* str16(int* n = nullptr);
    char* str32(int* n = nullptr);

    bool ok() const { return r_.ok(); }
    size_t remaining() const { return r_.remaining(); }
    // One line naming the window when the value ended early; nothing otherwise.
    void reportShort(const char* window) const;

private:
    char* counted(bool wide, int* n);

    VelmoraReader r_;
    int len_;
};

#define TLV_VALUE_READER(value, len) TlvValueReader(VELMORA_SRC, __LINE__, (value), (len))
