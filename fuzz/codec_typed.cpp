// The same input through the codec's typed path and its runtime path, for formats made while
// compiling: unpacking the bytes, and packing values taken from them, must give the same
// result, the same destinations and the same bytes.
#include <cstddef>
#include <array>
#include <cstdint>
#include <utility>

#include "tests/support/CodecFormats.h"

namespace {

constexpr uint32_t kFormats = 64;

struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t next() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | (at < size ? data[at++] : 0u);
        return v;
    }
};

using Check = bool (*)(const uint8_t*, size_t);

template <uint32_t S>
bool check(const uint8_t* data, size_t size) {
    // At most the 80 bytes that a P destination holds.
    const int len = size > 64 ? 64 : static_cast<int>(size);
    if (!codec_formats::unpackAgrees<S>(data, len, size ? data[0] * 0x01010101u : 0)) return false;
    Bytes values{data, size};
    return codec_formats::packAgrees<S>(values);
}

template <uint32_t... S>
constexpr auto table(std::integer_sequence<uint32_t, S...>) {
    return std::array<Check, sizeof...(S)>{&check<S>...};
}

const auto kChecks = table(std::make_integer_sequence<uint32_t, kFormats>{});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (!kChecks[data[0] % kFormats](data + 1, size - 1)) __builtin_trap();
    return 0;
}
