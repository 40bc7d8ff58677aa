// The format-driven codec beside a hand-written decoder and a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"

namespace {

// The position upload: map id, server line, role id, x, y.
constexpr uint8_t kPosition[17] = {0x00, 0x00, 0x00, 0x2a, 0x03, 0x00, 0x01, 0x86, 0xa0,
                                   0x00, 0x00, 0x01, 0x40, 0x00, 0x00, 0x00, 0xc8};

// A chat line: role id, 16-bit length and the text, channel byte.
uint8_t g_chat[4 + 2 + 48 + 1];
constexpr int kChatLen = sizeof g_chat;

void initChat() {
    static bool done = false;
    if (done) return;
    done = true;
    static const char text[] = "hello from the other side of the map, traveller";
    pack(g_chat, ">ihpb", 1234, 48, text, 5);
}

int32_t be32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

struct Position { int32_t map; int8_t line; int32_t role, x, y; };

__attribute__((noinline)) int decodePositionByHand(const uint8_t* d, int len, Position& out) {
    if (len < 17) return -1;
    out.map = be32(d);
    out.line = static_cast<int8_t>(d[4]);
    out.role = be32(d + 5);
    out.x = be32(d + 9);
    out.y = be32(d + 13);
    return 17;
}

struct Chat { int32_t role; int16_t len; char* text; int8_t channel; };

__attribute__((noinline)) int decodeChatByHand(const uint8_t* d, int len, Chat& out) {
    if (len < 6) return -1;
    out.role = be32(d);
    out.len = static_cast<int16_t>((d[4] << 8) | d[5]);
    if (out.len < 0 || out.len > len - 6 - 1) return -1;
    out.text = static_cast<char*>(VELMORA_MALLOC(out.len + 2));
    if (!out.text) return 0;
    std::memcpy(out.text, d + 6, static_cast<size_t>(out.len));
    out.channel = static_cast<int8_t>(d[6 + out.len]);
    return 7 + out.len;
}

void BM_UnpackPosition(benchmark::State& state) {
    Position p{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(VELMORA_UNPACK(kPosition, 17, ">ibiii", &p.map, &p.line, &p.role, &p.x, &p.y));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 17);
}

void BM_HandDecodePosition(benchmark::State& state) {
    Position p{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodePositionByHand(kPosition, 17, p));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 17);
}

void BM_PackPosition(benchmark::State& state) {
    uint8_t out[32];
    for (auto _ : state) {
        benchmark::DoNotOptimize(packBounded(out, sizeof out, ">ibiii", 42, 3, 100000, 320, 200));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 17);
}

void BM_MemcpyPosition(benchmark::State& state) {
    uint8_t out[17];
    for (auto _ : state) {
        std::memcpy(out, kPosition, 17);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 17);
}

void BM_UnpackChat(benchmark::State& state) {
    initChat();
    Chat c{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(VELMORA_UNPACK(g_chat, kChatLen, ">ihpb", &c.role, &c.len, &c.text, &c.channel));
        VELMORA_FREE(c.text);
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

void BM_HandDecodeChat(benchmark::State& state) {
    initChat();
    Chat c{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeChatByHand(g_chat, kChatLen, c));
        VELMORA_FREE(c.text);
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

void BM_PackChat(benchmark::State& state) {
    static const char text[] = "hello from the other side of the map, traveller";
    uint8_t out[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(packBounded(out, sizeof out, ">ihpb", 1234, 48, text, 5));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

void BM_MemcpyChat(benchmark::State& state) {
    initChat();
    uint8_t out[kChatLen];
    for (auto _ : state) {
        std::memcpy(out, g_chat, kChatLen);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

} // namespace

BENCHMARK(BM_UnpackPosition);
BENCHMARK(BM_HandDecodePosition);
BENCHMARK(BM_PackPosition);
BENCHMARK(BM_MemcpyPosition);
BENCHMARK(BM_UnpackChat);
BENCHMARK(BM_HandDecodeChat);
BENCHMARK(BM_PackChat);
BENCHMARK(BM_MemcpyChat);
