// What a received megabyte costs: reassembly in reads of 1024 bytes (a slow peer) and of
// 64 KiB (what the receive thread takes from a socket that holds that much), the copy of
// each frame into its own buffer, and dispatch, beside a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Net/FrameAssembler.h"
#include "Net/velmora_msgParse.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

namespace {
constexpr size_t kStreamBytes = 1 << 20;

// Frames of the sizes the game sees most: position broadcasts, small money, chat lines,
// an occasional package update.
std::string makeStream() {
    const int sizes[] = {24, 8, 90, 40, 300, 24, 60, 1200};
    const unsigned short codes[] = {0x1102, 0x143E, 0x1A04, 0x1003, 0x1402, 0x1102, 0x1003, 0x1059};
    std::string s;
    for (size_t i = 0; s.size() < kStreamBytes; ++i) {
        int n = sizes[i % 8];
        std::string f(static_cast<size_t>(n) + 6, '\x11');
        pack(f.data(), ">iH", n + 2, codes[i % 8]);
        s += f;
    }
    return s;
}

struct QuietLog {
    QuietLog() { eng::setLogSink([](std::string_view) {}); }
    ~QuietLog() { eng::setLogSink(nullptr); }
};

// Reassembly in reads of state.range(0) bytes, each frame copied and handed to cheap
// handlers, as the connection hands them on.
void reassembleStream(benchmark::State& state) {
    const auto readSize = static_cast<size_t>(state.range(0));
    const std::string stream = makeStream();
    std::vector<char> buffer(FrameAssembler::kCapacity);
    FrameAssembler a(buffer.data());
    const FrameAssembler::Sink sink = [](const char* f, int len) {
        char* copy = new char[static_cast<size_t>(len)];
        std::memcpy(copy, f, static_cast<size_t>(len));
        auto code = static_cast<unsigned short>(getInteger(copy, 2));
        if (code == 0x143E || code == 0x1003) velmora_msgParse(code, copy + 2, len - 2);
        benchmark::DoNotOptimize(copy);
        delete[] copy;
    };
    for (auto _ : state) {
        for (size_t off = 0; off < stream.size(); off += readSize) {
            int n = static_cast<int>(std::min(readSize, stream.size() - off));
            a.feed(stream.data() + off, n, sink);
        }
        a.reset();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void ReassembleAndDispatch(benchmark::State& state) {
    QuietLog quiet;
    reassembleStream(state);
}
BENCHMARK(ReassembleAndDispatch)->Arg(1024)->Arg(65536);

// The same with the client's own log output (its line per frame included) rather than a
// silenced sink, with stderr sent to a file. The aim is within 3 times the memcpy below.
void ReassembleAndDispatchLogged(benchmark::State& state) {
    if (!benchsupport::stderrToAFile()) {
        state.SkipWithError("stderr cannot be sent to a file");
        return;
    }
    reassembleStream(state);
}
BENCHMARK(ReassembleAndDispatchLogged)->Arg(1024)->Arg(65536);

void MemcpySameBytes(benchmark::State& state) {
    const auto readSize = static_cast<size_t>(state.range(0));
    const std::string stream = makeStream();
    std::vector<char> out(stream.size());
    for (auto _ : state) {
        for (size_t off = 0; off < stream.size(); off += readSize) {
            size_t n = std::min(readSize, stream.size() - off);
            std::memcpy(out.data() + off, stream.data() + off, n);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(MemcpySameBytes)->Arg(1024)->Arg(65536);
} // namespace
