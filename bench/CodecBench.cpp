// The codec's typed path (literal formats) and its runtime path beside a hand-written decoder
// and encoder and a memcpy of the same bytes. The typed and hand-written forms are each called
// through a function that is not inlined, as a decoder or sender calls them.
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
// The frame comes to 4 + 2 + 48 + 1 = 55 bytes, and every chat benchmark reports its throughput
// from this figure.
constexpr int kChatLen = sizeof g_chat;

// Builds the shared chat frame on the first call and returns at once after that, so each benchmark
// that reads g_chat can call it before its timed loop without depending on which benchmarks ran
// earlier.
void initChat() {
    static bool done = false;
    if (done) return;
    done = true;
    static const char text[] = "hello from the other side of the map, traveller";
    // The string has 47 characters, so a length of 48 takes in its terminating zero as part of the
    // text. The p field carries no length of its own: its size is the h value packed just before
    // it, so the two must stay adjacent and agree.
    VELMORA_PACK(g_chat, kChatLen, ">ihpb", 1234, int16_t{48}, text, int8_t{5});
}

// Each byte is widened to unsigned before shifting, because a first byte of 0x80 or more shifted
// by 24 would not fit a signed int. The bytes 00 01 86 a0 give 0x000186a0, or 100000.
int32_t be32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

// The members follow the wire order, but the wire is packed: role starts at byte 5, straight after
// the one-byte line, where a compiler normally pads the struct. That is why the fields are moved
// one by one and not copied as a block.
struct Position { int32_t map; int8_t line; int32_t role, x, y; };

__attribute__((noinline)) int decodePositionByHand(const uint8_t* d, int len, Position& out) {
    // The last field occupies bytes 13 to 16, so this one check covers all the reads below, and a
    // short input leaves out untouched.
    if (len < 17) return -1;
    out.map = be32(d);
    out.line = static_cast<int8_t>(d[4]);
    out.role = be32(d + 5);
    out.x = be32(d + 9);
    out.y = be32(d + 13);
    return 17;
}

__attribute__((noinline)) int decodePositionTyped(const uint8_t* d, int len, Position& out) {
    return VELMORA_UNPACK(d, len, ">ibiii", &out.map, &out.line, &out.role, &out.x, &out.y);
}

// Shifting an unsigned copy keeps negative values well defined. 320 is 0x140 and is written as 00
// 00 01 40.
void putBe32(uint8_t* p, int32_t v) {
    auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}

__attribute__((noinline)) int encodePositionByHand(uint8_t* out, int cap, const Position& p) {
    if (cap < 17) return -1;
    putBe32(out, p.map);
    out[4] = static_cast<uint8_t>(p.line);
    putBe32(out + 5, p.role);
    putBe32(out + 9, p.x);
    putBe32(out + 13, p.y);
    return 17;
}

__attribute__((noinline)) int encodePositionTyped(uint8_t* out, int cap, const Position& p) {
    return VELMORA_PACK(out, cap, ">ibiii", p.map, p.line, p.role, p.x, p.y);
}

// After a decode, text points to a heap buffer that the caller must release with VELMORA_FREE.
struct Chat { int32_t role; int16_t len; char* text; int8_t channel; };

__attribute__((noinline)) int decodeChatTyped(const uint8_t* d, int len, Chat& out) {
    return VELMORA_UNPACK(d, len, ">ihpb", &out.role, &out.len, &out.text, &out.channel);
}

__attribute__((noinline)) int encodeChatByHand(uint8_t* out, int cap, int32_t role, int16_t len, const char* text,
                                               int8_t channel) {
    // A negative length has to be refused before memcpy, where the cast to size_t would turn it
    // into a huge count. The sum is done in int, so even the largest 16-bit length cannot overflow
    // it; 48 bytes of text need a capacity of 55.
    if (len < 0 || cap < 7 + len) return -1;
    putBe32(out, role);
    out[4] = static_cast<uint8_t>(len >> 8);
    out[5] = static_cast<uint8_t>(len);
    std::memcpy(out + 6, text, static_cast<size_t>(len));
    out[6 + len] = static_cast<uint8_t>(channel);
    return 7 + len;
}

__attribute__((noinline)) int encodeChatTyped(uint8_t* out, int cap, int32_t role, int16_t len, const char* text,
                                              int8_t channel) {
    return VELMORA_PACK(out, cap, ">ihpb", role, len, text, channel);
}

__attribute__((noinline)) int decodeChatByHand(const uint8_t* d, int len, Chat& out) {
    if (len < 6) return -1;
    out.role = be32(d);
    // The cast back to 16 bits makes a length of 0x8000 or more negative, which the next line
    // rejects.
    out.len = static_cast<int16_t>((d[4] << 8) | d[5]);
    // The extra 1 reserves the channel byte after the text. With a 55-byte frame the limit is 55 -
    // 6 - 1 = 48, so a stated length of 49 is refused before anything is allocated.
    if (out.len < 0 || out.len > len - 6 - 1) return -1;
    out.text = static_cast<char*>(VELMORA_MALLOC(out.len + 2));
    // A failed allocation returns 0, which callers can tell from the -1 of a malformed frame; role
    // and len are already filled in by then.
    if (!out.text) return 0;
    std::memcpy(out.text, d + 6, static_cast<size_t>(out.len));
    out.channel = static_cast<int8_t>(d[6 + out.len]);
    return 7 + out.len;
}

void BM_UnpackPosition(benchmark::State& state) {
    Position p{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodePositionTyped(kPosition, 17, p));
        benchmark::ClobberMemory();
    }
    // Throughput counts the 17 wire bytes, not the size of the struct, so the decode, encode and
    // memcpy figures compare directly.
    state.SetBytesProcessed(state.iterations() * 17);
}

void BM_RuntimeUnpackPosition(benchmark::State& state) {
    Position p{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            VELMORA_UNPACK_RUNTIME(kPosition, 17, ">ibiii", &p.map, &p.line, &p.role, &p.x, &p.y));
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

void BM_RuntimePackPosition(benchmark::State& state) {
    uint8_t out[32];
    for (auto _ : state) {
        // These literals are the values held in kPosition, so packing and unpacking handle the
        // same record.
        benchmark::DoNotOptimize(packBounded(out, sizeof out, ">ibiii", 42, 3, 100000, 320, 200));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 17);
}

void BM_PackPosition(benchmark::State& state) {
    uint8_t out[32];
    const Position p{42, 3, 100000, 320, 200};
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodePositionTyped(out, sizeof out, p));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 17);
}

void BM_HandEncodePosition(benchmark::State& state) {
    uint8_t out[32];
    const Position p{42, 3, 100000, 320, 200};
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodePositionByHand(out, sizeof out, p));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 17);
}

// The floor for the position group: the same 17 bytes moved with no bounds check, byte swapping or
// separate fields.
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
        benchmark::DoNotOptimize(decodeChatTyped(g_chat, kChatLen, c));
        // Each decode allocates a new text, so it is released inside the loop. The timing of the
        // three chat decoders therefore includes one allocation and one release per frame, which
        // the chat encoders do not have.
        VELMORA_FREE(c.text);
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

void BM_RuntimeUnpackChat(benchmark::State& state) {
    initChat();
    Chat c{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            VELMORA_UNPACK_RUNTIME(g_chat, kChatLen, ">ihpb", &c.role, &c.len, &c.text, &c.channel));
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

void BM_RuntimePackChat(benchmark::State& state) {
    static const char text[] = "hello from the other side of the map, traveller";
    uint8_t out[64];
    for (auto _ : state) {
        // As in initChat, 48 counts the terminating zero of the 47-character text, so the result
        // is 55 bytes and fits the 64-byte buffer.
        benchmark::DoNotOptimize(packBounded(out, sizeof out, ">ihpb", 1234, 48, text, 5));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

void BM_PackChat(benchmark::State& state) {
    static const char text[] = "hello from the other side of the map, traveller";
    uint8_t out[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeChatTyped(out, sizeof out, 1234, 48, text, 5));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

void BM_HandEncodeChat(benchmark::State& state) {
    static const char text[] = "hello from the other side of the map, traveller";
    uint8_t out[64];
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeChatByHand(out, sizeof out, 1234, 48, text, 5));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kChatLen);
}

// Copies the whole frame into a stack buffer without allocating, so the gap between this and the
// chat decoders includes their heap work as well as the parsing.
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

// Benchmarks run in the order they are registered, so each group reports the typed, runtime,
// hand-written and, last, memcpy figures next to each other.
BENCHMARK(BM_UnpackPosition);
BENCHMARK(BM_RuntimeUnpackPosition);
BENCHMARK(BM_HandDecodePosition);
BENCHMARK(BM_PackPosition);
BENCHMARK(BM_RuntimePackPosition);
BENCHMARK(BM_HandEncodePosition);
BENCHMARK(BM_MemcpyPosition);
BENCHMARK(BM_UnpackChat);
BENCHMARK(BM_RuntimeUnpackChat);
BENCHMARK(BM_HandDecodeChat);
BENCHMARK(BM_PackChat);
BENCHMARK(BM_RuntimePackChat);
BENCHMARK(BM_HandEncodeChat);
BENCHMARK(BM_MemcpyChat);
