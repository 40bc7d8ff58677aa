// The codec's little-endian, host-order and aligned formats, made at run time from the
// input, held against a reading of the bytes done here by hand (byte order, padding to
// min(width, alignment), lengths of p runs), then packed back: the bytes written must be
// the fields' own bytes with zeros in padding and x, and read back to the same values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

namespace {

constexpr int kMaxFields = 6;
constexpr int kNoLength = -1;
constexpr const char* kSrc = "fuzz/codec_layouts";

struct Field {
    char letter;
    int width;        // integer fields
    bool isSigned;
    int64_t at = -1;  // where its bytes start, once read
    uint32_t value = 0;
    int64_t runLength = 0;
};

struct Layout {
    std::string text;
    bool big = false;
    int64_t align = 1;
    std::vector<Field> fields;
};

// Format from the first bytes: the order mark, the alignment mark, then up to 6 letters.
Layout layoutFrom(const uint8_t*& data, size_t& size) {
    Layout l;
    auto take = [&]() -> uint8_t {
        if (!size) return 0;
        --size;
        return *data++;
    };
    switch (take() % 3) {
    case 0: l.text += '<'; l.big = false; break;
    case 1: l.text += '>'; l.big = true; break;
    default: l.big = false; break;  // host order, little-endian here
    }
    static const char* const kAligns[] = {"", "@", "@1", "@2", "@3", "@4", "@8"};
    static const int64_t kAlignOf[] = {1, 4, 1, 2, 3, 4, 8};
    const uint8_t a = take() % 7;
    l.text += kAligns[a];
    l.align = kAlignOf[a];
    const int count = 1 + take() % kMaxFields;
    for (int i = 0; i < count; ++i) {
        static const Field kLetters[] = {{'b', 1, true}, {'B', 1, false}, {'h', 2, true}, {'H', 2, false},
                                         {'i', 4, true}, {'I', 4, false}, {'x', 0, false}, {'p', 0, false}};
        Field f = kLetters[take() % 8];
        l.text += f.letter;
        l.fields.push_back(f);
    }
    return l;
}

int64_t padding(int64_t pos, int64_t width, int64_t maxAlign) {
    const int64_t align = width < maxAlign ? width : maxAlign;
    return align <= 1 ? 0 : (align - pos % align) % align;
}

// The bytes read by hand: the bytes consumed, or -1.
int64_t readByHand(Layout& l, const uint8_t* in, int64_t size) {
    int64_t pos = 0;
    int last = kNoLength;
    for (Field& f : l.fields) {
        if (f.letter == 'x') {
            if (pos + 1 > size) return -1;
            ++pos;
            last = kNoLength;
        } else if (f.letter == 'p') {
            if (last < 0 || last > size - pos) return -1;
            f.at = pos;
            f.runLength = last;
            pos += last;
            last = kNoLength;
        } else {
            pos += padding(pos, f.width, l.align);
            if (pos + f.width > size) return -1;
            f.at = pos;
            uint32_t v = 0;
            for (int k = 0; k < f.width; ++k) {
                const uint32_t byte = in[pos + (l.big ? k : f.width - 1 - k)];
                v = (v << 8) | byte;
            }
            f.value = v;
            last = static_cast<int>(v);
            if (f.isSigned && f.width < 4 && ((v >> (8 * f.width - 1)) & 1u)) last = static_cast<int>(v | (~0u << (8 * f.width)));
            pos += f.width;
        }
    }
    return pos;
}

// One argument of the codec: an integer (as int) or a pointer.
struct Arg {
    bool pointer;
    int value;
    const void* ptr;
};

// packBounded with the arguments in their own types, whatever their mix.
template <class... A>
int packWith(void* buf, int cap, const char* fmt, const Arg* args, int n, A... acc) {
    if constexpr (sizeof...(A) < kMaxFields) {
        if (n > 0) {
            if (args->pointer) return packWith(buf, cap, fmt, args + 1, n - 1, acc..., args->ptr);
            return packWith(buf, cap, fmt, args + 1, n - 1, acc..., args->value);
        }
    }
    return packBounded(buf, cap, fmt, acc...);
}

int unpackWith(const void* data, int len, const char* fmt, std::array<void*, kMaxFields>& dst) {
    return unpackEx(kSrc, 1, data, len, fmt, dst[0], dst[1], dst[2], dst[3], dst[4], dst[5]);
}

// What unpack stored for one field, as the width's own value.
uint32_t stored(const uint32_t& slot, int width) {
    uint32_t v = 0;
    std::memcpy(&v, &slot, static_cast<size_t>(width));  // little-endian host: the low bytes
    return v;
}

void checkRound(Layout& l, const uint8_t* body, int len) {
    std::array<uint32_t, kMaxFields> ints{};
    std::array<char*, kMaxFields> runs{};
    std::array<void*, kMaxFields> dst{};
    size_t argc = 0;
    for (size_t i = 0; i < l.fields.size(); ++i) {
        const char c = l.fields[i].letter;
        if (c == 'x') continue;
        dst[argc] = c == 'p' ? static_cast<void*>(&runs[argc]) : static_cast<void*>(&ints[argc]);
        ++argc;
    }
    const int64_t expected = readByHand(l, body, len);
    const int got = unpackWith(body, len, l.text.c_str(), dst);
    if (got != expected) std::abort();
    if (got >= 0) {
        // Each value as read by hand; then the same values packed back.
        std::vector<Arg> args;
        size_t k = 0;
        for (const Field& f : l.fields) {
            if (f.letter == 'x') continue;
            if (f.letter == 'p') {
                if (!runs[k] || std::memcmp(runs[k], body + f.at, static_cast<size_t>(f.runLength)) != 0) std::abort();
                args.push_back({true, 0, runs[k]});
            } else {
                if (stored(ints[k], f.width) != f.value) std::abort();
                args.push_back({false, static_cast<int>(f.value), nullptr});
            }
            ++k;
        }
        std::vector<uint8_t> out(static_cast<size_t>(got) + 1, 0xA5);
        const int wrote = packWith(out.data(), got, l.text.c_str(), args.data(), static_cast<int>(args.size()));
        if (wrote != got) std::abort();
        if (out[static_cast<size_t>(got)] != 0xA5) std::abort();  // nothing past its capacity
        std::vector<bool> fieldByte(static_cast<size_t>(got), false);
        for (const Field& f : l.fields) {
            const int64_t n = f.letter == 'p' ? f.runLength : f.width;
            for (int64_t b = 0; f.at >= 0 && b < n; ++b) fieldByte[static_cast<size_t>(f.at + b)] = true;
        }
        for (int i = 0; i < got; ++i) {
            const uint8_t want = fieldByte[static_cast<size_t>(i)] ? body[i] : 0;
            if (out[static_cast<size_t>(i)] != want) std::abort();
        }
        // The packed bytes read back the same.
        std::array<uint32_t, kMaxFields> again{};
        std::array<char*, kMaxFields> againRuns{};
        std::array<void*, kMaxFields> dst2{};
        for (size_t i = 0; i < argc; ++i)
            dst2[i] = dst[i] == &runs[i] ? static_cast<void*>(&againRuns[i]) : static_cast<void*>(&again[i]);
        if (unpackWith(out.data(), got, l.text.c_str(), dst2) != got) std::abort();
        if (again != ints) std::abort();
        for (size_t i = 0; i < argc; ++i) {
            if (dst[i] != &runs[i]) continue;
            const Field* f = nullptr;
            size_t seen = 0;
            for (const Field& g : l.fields) {
                if (g.letter == 'x') continue;
                if (seen++ == i) f = &g;
            }
            if (!againRuns[i] || std::memcmp(againRuns[i], runs[i], static_cast<size_t>(f->runLength)) != 0) std::abort();
        }
        for (char* s : againRuns) velmora_freeEx(s, kSrc, 2);
    }
    for (char* s : runs) velmora_freeEx(s, kSrc, 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        eng::setLogSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    Layout l = layoutFrom(data, size);
    // A copy of exactly the body, so that any read past it is caught.
    const int len = static_cast<int>(size > 4096 ? 4096 : size);
    auto* body = static_cast<uint8_t*>(std::malloc(len ? static_cast<size_t>(len) : 1));
    if (len) std::memcpy(body, data, static_cast<size_t>(len));
    checkRound(l, body, len);
    std::free(body);

    // Nothing may stay recorded and no free may have missed: the report is its two headings.
    eng::LogCapture capture;
    velmora_showMemLeak();
    if (capture.lines().size() != 2) std::abort();
    return 0;
}
