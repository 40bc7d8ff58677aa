#include "Util/Utf8.h"

int utf8PrefixLength(const char* s, int len, int max) {
    if (!s || len <= 0 || max <= 0) return 0;
    if (len <= max) return len;
    int cut = max;
    // Back up over continuation bytes (10xxxxxx): the cut must fall before a lead byte.
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}
