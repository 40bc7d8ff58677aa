// The bitmap-font description reader on arbitrary text: a font or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "eng/BMFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    std::string error;
    auto font = eng::BMFont::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!font && error.empty()) std::abort();  // a refusal says why
    fuzzsupport::endInput();
    return 0;
}
