#include "Net/velmora_msgParse.h"

int velmora_msgParse(unsigned short code, const char* body, long len) {
    (void)code; (void)body; (void)len;
    return 0;
}
