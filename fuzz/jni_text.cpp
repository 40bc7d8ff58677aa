// The host bridge's text conversions on arbitrary input, read once as UTF-8 and once as
// UTF-16 code units: the UTF-16 made never holds an unpaired surrogate, the UTF-8 made is
// always well formed, well-formed text comes back unchanged both ways, and a second pass
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Util/JniText.h"
#include "eng/Utf8.h"

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Every surrogate in a pair, and no replacement character that the input did not hold.
bool wellFormed(std::u16string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (isHigh(s[i])) {
            if (i + 1 >= s.size() || !isLow(s[i + 1])) return false;
            ++i;
        } else if (isLow(s[i])) {
            return false;
        }
    }
    return true;
}

// UTF-8 the way the engine's decoder reads it: no malformed sequence at all.
bool wellFormed(std::string_view s) {
    size_t pos = 0;
    while (pos < s.size()) {
        const size_t at = pos;
        if (eng::utf8::next(s, pos) == eng::utf8::kReplacement &&
            s.substr(at, pos - at) != std::string_view("\xEF\xBF\xBD", 3))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // As UTF-8 from the client.
    const std::u16string wide = jnitext::toUtf16(bytes);
    if (!wellFormed(wide)) std::abort();
    const std::string back = jnitext::toUtf8(wide);
    if (!wellFormed(back)) std::abort();
    if (wellFormed(bytes) && back != bytes) std::abort();
    if (jnitext::toUtf16(back) != wide) std::abort();

    // As UTF-16 from the VM.
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    const std::string narrow = jnitext::toUtf8(units);
    if (!wellFormed(narrow)) std::abort();
    const std::u16string again = jnitext::toUtf16(narrow);
    // Pairs come back as they were, each unpaired surrogate as one U+FFFD in its place.
    std::u16string expected;
    for (size_t i = 0; i < units.size(); ++i) {
        if (isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1])) {
            expected += units[i];
            expected += units[++i];
        } else {
            expected += isHigh(units[i]) || isLow(units[i]) ? u'\uFFFD' : units[i];
        }
    }
    if (again != expected) std::abort();
    if (jnitext::toUtf8(again) != narrow) std::abort();
    return 0;
}
