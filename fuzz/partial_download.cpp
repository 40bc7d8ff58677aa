// The record beside an interrupted download: arbitrary bytes, and records that decode
// must encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "Scene/PartialDownload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    PartialDownload rec;
    if (PartialDownload::decode(reinterpret_cast<const char*>(data), static_cast<long>(size), rec)) {
        std::string again = rec.encode();
        if (again != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    }
    fuzzsupport::endInput();
    return 0;
}
