// The XML property-list reader (the string table, the sprite-frame sheets) on arbitrary
// bytes: no crash, no unbounded nesting, nothing left behind.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "eng/PlistReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    const auto* text = reinterpret_cast<const char*>(data);
    auto value = eng::PlistReader::parse(text, size);
    (void)value;
    eng::ValueMap map = eng::PlistReader::getValueMapFromData(text, size);
    (void)map;
    fuzzsupport::endInput();
    return 0;
}
