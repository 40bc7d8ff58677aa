/*
 * Out-of-line helpers of the row templates: the log lines and the cutting of texts.
 */
#include "Net/VelmoraMessage.h"

#include "Util/Utf8.h"
#include "eng/Log.h"

namespace velmora::message_detail {

void logCut(uint16_t code, int from, int to) { eng::log("send 0x%04X: text of %d bytes cut to %d", code, from, to); }

void logMissingBytes(uint16_t code, int length) {
    eng::log("send 0x%04X: byte run of length %d without its bytes", code, length);
}

int fitText(const char* s, int len, int64_t max) {
    // For letter b max is 127, so 200 ASCII bytes are cut to 127.
    return utf8PrefixLength(s, len, max > INT32_MAX ? INT32_MAX : static_cast<int>(max));
}

} // namespace velmora::message_detail
