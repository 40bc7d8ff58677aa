// Inflating and reading a status display tree of about 1.5 MB, as message 0x1059 brings it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "BenchSupport.h"
#include "tests/support/Deflate.h"
#include "Net/velmora_login.h"
#include "Tlv/Tlv_Node.h"
#include "eng/Log.h"
#include "eng/Ref.h"

namespace {
void put16(std::string& s, int v) {
    s += static_cast<char>((v >> 8) & 0xff);
    s += static_cast<char>(v & 0xff);
}
void put32(std::string& s, int64_t v) {
    auto u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((u >> shift) & 0xff);
}
std::string item(int type, const std::string& attrs) {
    std::string s;
    put16(s, type);
    put32(s, static_cast<int64_t>(attrs.size()));
    return s + attrs;
}

// A panel of 40 lists with 100 buttons each: id, size, position, image, caption, script.
std::string panelTree() {
    std::string lists;
    int id = 1;
    for (int l = 0; l < 40; ++l) {
        std::string buttons;
        for (int b = 0; b < 100; ++b) {
            std::string a;
            put16(a, TAG_ID); put32(a, id++);
            put16(a, TAG_SIZE); put32(a, 120); put32(a, 48);
            put16(a, TAG_POSITION); put32(a, b * 10); put32(a, l * 50);
            put16(a, TAG_BGIMG); a += '\1'; put32(a, 18); a += "gui/btn_normal.png";
            put16(a, TAG_LABEL); put32(a, 24); a += std::string(24, 'x');
            put16(a, TAG_TLV); put32(a, 300); a += std::string(300, '\0');
            buttons += item(NODE_TYPE_BUTTON, a);
        }
        std::string a;
        put16(a, TAG_ID); put32(a, id++);
        put16(a, TAG_LIST_ITEMS); put32(a, 100); a += buttons;
        lists += item(NODE_TYPE_LIST, a);
    }
    std::string root;
    put16(root, TAG_ID); put32(root, 1091);
    put16(root, TAG_CHILDREN); put32(root, 40); root += lists;
    std::string tree = item(NODE_TYPE_PANEL, root);
    std::string body;
    put16(body, 0);
    put32(body, static_cast<int64_t>(tree.size()));
    return body + tree;
}

void BM_StatusTreeInflateAndRead(benchmark::State& state) {
    static const std::string plain = panelTree();
    static const std::string body = deflateWith(plain);
    for (auto _ : state) {
        eng::LogCapture quiet;  // the readers log every tag
        int r = velmora_receive_1_41(body.data(), static_cast<long>(body.size()));
        benchmark::DoNotOptimize(r);
        velmora_setRootNode(nullptr);
        eng::AutoreleasePool::instance().drain();
    }
    state.counters["inflated_bytes"] = static_cast<double>(plain.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_StatusTreeInflateAndRead)->Unit(benchmark::kMillisecond);

// The same through the client's own output: every one of the readers' lines goes to
// standard error, here a file. Beside the silenced
// run above, this is the price of the log; the aim is within 2 times.
void BM_StatusTreeInflateAndReadLoggedToAFile(benchmark::State& state) {
    static const std::string plain = panelTree();
    static const std::string body = deflateWith(plain);
    if (!benchsupport::stderrToAFile()) {
        state.SkipWithError("stderr cannot be sent to a file");
        return;
    }
    for (auto _ : state) {
        int r = velmora_receive_1_41(body.data(), static_cast<long>(body.size()));
        benchmark::DoNotOptimize(r);
        velmora_setRootNode(nullptr);
        eng::AutoreleasePool::instance().drain();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(plain.size()));
}
BENCHMARK(BM_StatusTreeInflateAndReadLoggedToAFile)->Unit(benchmark::kMillisecond);
} // namespace
