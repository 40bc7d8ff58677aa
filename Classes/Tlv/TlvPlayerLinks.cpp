/*
 * Walks a script item by item and passes on to the interpreter just the local function calls whose
 * code is on a short list. The length is checked against the bytes left before the value is
 * touched, and a skipped item still advances the walk.
 */
#include "Tlv/TlvPlayerLinks.h"

#include <algorithm>
#include <cstdint>

#include "Tlv/Tlv.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

namespace {
bool allowedCode(int32_t code) {
    return code == LOCALFUNC_PLAY_SPEECH || code == LOCALFUNC_WALK_TO || code == LOCALFUNC_OPEN_MSG;
}
} // namespace

void Tlv_runPlayerLink(const char* script, long length) {
    if (!script || length <= 0) return;
    long pos = 0;
    while (pos < length) {
        uint16_t tag = 0;
        int32_t n = 0;
        long left = length - pos;
        int avail = static_cast<int>(std::min<long>(left, 0x7FFFFFFF));
        // With 10 bytes left, a length of 4 is the most that fits behind the 6-byte header; 5 ends
        // the walk.
        if (VELMORA_UNPACK(script + pos, avail, ">Hi", &tag, &n) < 0 || n < 0 || n > left - kTlvItemHeaderSize) {
            eng::log("player link: malformed item at %ld of %ld bytes, the rest skipped", pos, length);
            return;
        }
        long itemLen = kTlvItemHeaderSize + static_cast<long>(n);
        int32_t code = 0;
        bool allowed = tag == SVRCTRL_TAG_CALL_FUNCODE &&
                       VELMORA_UNPACK(script + pos + kTlvItemHeaderSize, n, ">i", &code) >= 0 && allowedCode(code);
        if (allowed) {
            handleSvrCtrlItem(script + pos, itemLen);
        } else {
            eng::log("player link: item %d (code 0x%X) is not run from player text", tag,
                     tag == SVRCTRL_TAG_CALL_FUNCODE ? static_cast<unsigned>(code) : 0u);
        }
        pos += itemLen;
    }
}
