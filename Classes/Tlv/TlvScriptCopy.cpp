/*
 * Copies a script into its own buffer and runs it from there; a null, empty or failed copy stays
 * at null and length 0.
 */
#include "Tlv/TlvScriptCopy.h"

#include <cstring>

#include "Tlv/Tlv.h"
#include "Util/velmora_mem.h"

TlvScriptCopy::TlvScriptCopy(const char* script, int len) {
    if (!script || len <= 0) return;
    copy_ = static_cast<char*>(VELMORA_MALLOC(len));
    if (!copy_) return;
    std::memcpy(copy_, script, static_cast<size_t>(len));
    len_ = len;
}

TlvScriptCopy::~TlvScriptCopy() { VELMORA_FREE(copy_); }

void TlvScriptCopy::run(bool always) const {
    if (copy_ || always) start_svrctrl(copy_, len_);
}
