// The picture header reader (PNG and JPEG) on arbitrary bytes: no read past the data, and
// a size it accepts is within the sides it allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "eng/ImageHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    uint32_t w = 0, h = 0;
    using eng::ImageHeader;
    for (auto read : {&ImageHeader::readSize, &ImageHeader::readPngSize, &ImageHeader::readJpegSize}) {
        if (read(data, size, w, h) && (w == 0 || h == 0 || w > ImageHeader::kMaxSide || h > ImageHeader::kMaxSide))
            std::abort();
    }
    fuzzsupport::endInput();
    return 0;
}
