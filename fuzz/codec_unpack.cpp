// unpackEx over the record formats the protocol reads, on arbitrary bytes: it must never
// read past the length, and every string it hands out must be the only thing left to free.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

namespace {

const char* const kFormats[] = {
    ">i", ">b", ">ii", ">iii", ">h", ">ihp", ">iB", ">iHpip", ">IIIIII", ">ibpbpi", ">ibpbpbpihh",
    ">hp", ">bpb", ">iihp", ">iiHihphp", ">iiHbbbp", ">ibpbpihh", ">iHbpi", ">iHbbpbpii", ">hpi",
    ">hhhHhph", ">bibbpiib", ">bhphpBBBipIIIIIb", ">bbpBbpb", ">bbbbiiii", ">HiHp", ">iiihphpBBBIipip",
    ">iibpbphhiihphp", ">ihphpBBBIbii", ">ibpbpiiiihp", ">Hihp", ">ibiii",
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];
constexpr int kMaxFields = 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const char* fmt = kFormats[data[0] % kFormatCount];
    // A copy of exactly the body, so that any read past it is caught.
    size_t len = size - 1;
    auto* body = static_cast<uint8_t*>(std::malloc(len ? len : 1));
    for (size_t i = 0; i < len; ++i) body[i] = data[1 + i];

    int32_t ints[kMaxFields] = {};
    char* strs[kMaxFields] = {};
    void* args[kMaxFields] = {};
    int n = 0;
    for (const char* p = fmt + 1; *p && n < kMaxFields; ++p, ++n)
        args[n] = *p == 'p' ? static_cast<void*>(&strs[n]) : static_cast<void*>(&ints[n]);

    int r = unpackEx("fuzz/codec_unpack", 1, body, static_cast<int>(len), fmt, args[0], args[1], args[2],
                     args[3], args[4], args[5], args[6], args[7], args[8], args[9], args[10], args[11],
                     args[12], args[13], args[14], args[15], args[16], args[17], args[18], args[19]);
    if (r > static_cast<int>(len)) std::abort();
    for (char* s : strs) velmora_freeEx(s, "fuzz/codec_unpack", 2);
    std::free(body);

    // Nothing may stay recorded and no free may have missed: the report is its two headings.
    eng::LogCapture capture;
    velmora_showMemLeak();
    if (capture.lines().size() != 2) std::abort();
    return 0;
}
