// Any byte stream cut into any chunks must give the same frames (and the same protocol
// error) as the stream in one chunk. A small buffer makes oversized frames and full
// buffers common.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Net/FrameAssembler.h"
#include "eng/Log.h"

namespace {
struct Outcome {
    std::vector<std::string> frames;
    bool bad = false;
};

Outcome run(const uint8_t* stream, size_t len, int capacity, const uint8_t* cuts, size_t cutCount) {
    std::vector<char> buffer(static_cast<size_t>(capacity));
    FrameAssembler a(buffer.data(), capacity);
    Outcome out;
    auto sink = [&](const char* f, int n) { out.frames.emplace_back(f, static_cast<size_t>(n)); };
    size_t pos = 0, c = 0;
    while (pos < len && !out.bad) {
        size_t n = cutCount ? 1 + cuts[c++ % cutCount] % 97 : len - pos;
        if (n > len - pos) n = len - pos;
        // Each chunk in a buffer of its own, so that a read past it is caught.
        std::vector<char> chunk(stream + pos, stream + pos + n);
        out.bad = a.feed(chunk.data(), static_cast<int>(n), sink) == FrameAssembler::Result::BadLength;
        pos += n;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::setLogSink([](std::string_view) {});
    return 0;
}

// Input: capacity byte, cut count byte, the cuts, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    int capacity = 8 + data[0];
    size_t cutCount = data[1] % 16;
    if (size < 2 + cutCount) return 0;
    const uint8_t* cuts = data + 2;
    const uint8_t* stream = cuts + cutCount;
    size_t len = size - 2 - cutCount;
    Outcome whole = run(stream, len, capacity, nullptr, 0);
    Outcome split = run(stream, len, capacity, cuts, cutCount);
    if (whole.bad != split.bad || whole.frames != split.frames) std::abort();
    return 0;
}
