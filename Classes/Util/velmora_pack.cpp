#include "Util/velmora_pack.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "Util/velmora_mem.h"

// Speed: every message of the game goes through here, most of them small fixed records, so a
// call must cost little more than reading the bytes by hand. The format is walked once, and
// each letter's case hands its width to an inlined handler as a constant, so that a field
// compiles down to a bound check, a load and a store. Byte order and alignment are fixed per
// instantiation, and only the system's own kind of format is inlined into the entry points.
#define VELMORA_INLINE [[gnu::always_inline]] inline

namespace {

// Counts behind letters and after '@' saturate here, far above any real record, so that
// position arithmetic never overflows.
constexpr int64_t kMaxCount = int64_t{1} << 30;
constexpr int kNoLength = -1;

int64_t readCount(const char*& p, int64_t none) {
    if (*p < '0' || *p > '9') return none;
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < kMaxCount) n = n * 10 + (*p - '0');
        ++p;
    }
    return n < kMaxCount ? n : kMaxCount;
}

struct Format {
    const char* fields;
    bool big;
    int64_t maxAlign;  // 1: no field is padded
};

VELMORA_INLINE Format openFormat(const char* fmt) {
    Format f{fmt ? fmt : "", std::endian::native == std::endian::big, 1};
    if (*f.fields == '>') { f.big = true; ++f.fields; }
    else if (*f.fields == '<') { f.big = false; ++f.fields; }
    if (*f.fields == '@') {
        ++f.fields;
        f.maxAlign = readCount(f.fields, 4);
        if (f.maxAlign < 1) f.maxAlign = 1;
    }
    return f;
}

// The grammar of the field letters, shared by the three walkers: each letter becomes one
// call on the walker, with its width as a constant wherever the letter fixes it. A handler
// returns false to stop the walk.
template <class Walker>
VELMORA_INLINE bool walkFields(const char* p, Walker& w) {
    while (const char c = *p++) {
        bool go;
        switch (c) {
        case 'b': go = w.integer(1, true); break;
        case 'B': go = w.integer(1, false); break;
        case 'h': go = w.integer(2, true); break;
        case 'H': go = w.integer(2, false); break;
        case 'i': go = w.integer(4, true); break;
        case 'I': go = w.integer(4, false); break;
        case 'l':
        case 'L': {
            const int64_t n = readCount(p, 4);
            go = w.integer(n > 4 ? 4 : n, c == 'l');
            break;
        }
        case 'c': go = w.bytes(readCount(p, 1)); break;
        case 'p': go = w.run(true); break;
        case 'P': go = w.run(false); break;
        case 's': case 'S': go = w.empty(); break;
        case 'x': go = w.oneByte(true); break;
        default: go = w.oneByte(false); break;  // every unknown letter
        }
        if (!go) return false;
    }
    return true;
}

// Only integer fields are padded: a field of size n to min(n, largest alignment).
VELMORA_INLINE int64_t integerPadding(int64_t pos, int64_t n, int64_t maxAlign) {
    const int64_t align = n < maxAlign ? n : maxAlign;
    if (align <= 1) return 0;
    if ((align & (align - 1)) == 0) return -pos & (align - 1);
    return (align - pos % align) % align;
}

// Byte order is applied arithmetically, so the host's order matters only to formats without
// a mark; the compiler turns the common widths into one load or store and a swap.
template <bool Big>
VELMORA_INLINE void writeInt(uint8_t* dst, uint32_t v, int64_t n) {
    if (n == 4) {
        uint8_t b[4];
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (Big ? 3 - i : i)));
        std::memcpy(dst, b, 4);
        return;
    }
    for (int64_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * (Big ? n - 1 - i : i)));
}

template <bool Big>
VELMORA_INLINE uint32_t readInt(const uint8_t* src, int64_t n) {
    constexpr bool swap = Big != (std::endian::native == std::endian::big);
    if (n == 4) {
        uint32_t v;
        std::memcpy(&v, src, 4);
        if constexpr (swap) v = __builtin_bswap32(v);
        return v;
    }
    if (n == 2) {
        uint16_t v;
        std::memcpy(&v, src, 2);
        if constexpr (swap) v = __builtin_bswap16(v);
        return v;
    }
    uint32_t v = 0;
    for (int64_t i = 0; i < n; ++i) v = (v << 8) | src[Big ? i : n - 1 - i];
    return v;
}

VELMORA_INLINE void storeInt(void* dst, uint32_t v, int64_t n) {
    if (n == 1) { uint8_t b = static_cast<uint8_t>(v); std::memcpy(dst, &b, 1); }
    else if (n == 2) { uint16_t h = static_cast<uint16_t>(v); std::memcpy(dst, &h, 2); }
    else if (n == 4) { std::memcpy(dst, &v, 4); }
}

// The last integer after reading an n-byte field: lower-case letters extend the sign.
VELMORA_INLINE int signExtended(uint32_t v, int64_t n, bool isSigned) {
    if (isSigned && n > 0 && n < 4 && (v >> (8 * n - 1)) & 1u) v |= ~uint32_t{0} << (8 * n);
    return static_cast<int>(static_cast<int32_t>(v));
}

template <bool Big, bool Aligned>
struct Packer {
    uint8_t* out;
    int64_t cap;
    int64_t maxAlign;
    va_list& ap;
    int64_t pos = 0;
    int last = kNoLength;

    VELMORA_INLINE bool integer(int64_t n, bool) {
        if constexpr (Aligned) {
            const int64_t pad = integerPadding(pos, n, maxAlign);
            if (pos + pad > cap) return false;
            std::memset(out + pos, 0, static_cast<size_t>(pad));
            pos += pad;
        }
        const int v = va_arg(ap, int);
        if (pos + n > cap) return false;
        writeInt<Big>(out + pos, static_cast<uint32_t>(v), n);
        pos += n;
        last = v;
        return true;
    }
    // c: a count of 0 takes its length from the last integer, as p does.
    VELMORA_INLINE bool bytes(int64_t n) {
        const void* src = va_arg(ap, const void*);
        if (n == 0) {
            if (last < 0) return false;
            n = last;
        }
        return copy(src, n);
    }
    VELMORA_INLINE bool run(bool string) {
        if (!string) return true;  // P writes nothing and takes nothing
        const void* src = va_arg(ap, const void*);
        if (last < 0) return false;
        // The length already written must describe the bytes that follow it.
        if (!src && last > 0) return false;
        return copy(src, last);
    }
    VELMORA_INLINE bool copy(const void* src, int64_t n) {
        if (pos + n > cap) return false;
        if (src) std::memcpy(out + pos, src, static_cast<size_t>(n));
        else std::memset(out + pos, 0, static_cast<size_t>(n));
        pos += n;
        last = kNoLength;
        return true;
    }
    VELMORA_INLINE bool empty() { return true; }
    // x and every unknown letter: one zero byte, as packLen and unpackEx count it.
    VELMORA_INLINE bool oneByte(bool isX) {
        if (pos + 1 > cap) return false;
        out[pos++] = 0;
        if (isX) last = kNoLength;
        return true;
    }
};

template <bool Big, bool Aligned>
VELMORA_INLINE int packFields(uint8_t* out, int64_t cap, const Format& f, va_list& ap) {
    Packer<Big, Aligned> w{out, cap, f.maxAlign, ap};
    return walkFields(f.fields, w) ? static_cast<int>(w.pos) : -1;
}

// Every format of the system is big-endian without alignment; the others share one copy.
[[gnu::noinline]] int packOther(uint8_t* out, int64_t cap, const Format& f, va_list& ap) {
    if (f.maxAlign > 1)
        return f.big ? packFields<true, true>(out, cap, f, ap) : packFields<false, true>(out, cap, f, ap);
    return f.big ? packFields<true, false>(out, cap, f, ap) : packFields<false, false>(out, cap, f, ap);
}

VELMORA_INLINE int packWith(void* buf, int capacity, const char* fmt, va_list& ap) {
    const Format f = openFormat(fmt);
    auto* out = static_cast<uint8_t*>(buf);
    const int64_t cap = capacity < 0 ? 0 : capacity;
    if (!f.big || f.maxAlign > 1) return packOther(out, cap, f, ap);
    return packFields<true, false>(out, cap, f, ap);
}

template <bool Big, bool Aligned>
struct Unpacker {
    const char* file;
    int line;
    const uint8_t* in;
    int64_t size;
    int64_t maxAlign;
    va_list& ap;
    int64_t pos = 0;
    int last = kNoLength;
    int failure = -1;

    VELMORA_INLINE bool integer(int64_t n, bool isSigned) {
        if constexpr (Aligned) pos += integerPadding(pos, n, maxAlign);
        if (pos + n > size) return false;
        void* dst = va_arg(ap, void*);
        const uint32_t v = readInt<Big>(in + pos, n);
        if (dst) storeInt(dst, v, n);
        last = signExtended(v, n, isSigned);
        pos += n;
        return true;
    }
    VELMORA_INLINE bool bytes(int64_t n) {
        if (pos + n > size) return false;
        void* dst = va_arg(ap, void*);
        if (dst) std::memcpy(dst, in + pos, static_cast<size_t>(n));
        pos += n;
        last = kNoLength;
        return true;
    }
    VELMORA_INLINE bool run(bool string) {
        void* dst = va_arg(ap, void*);
        if (last < 0 || last > size - pos) return false;
        const int64_t n = last;
        if (dst && string) {
            if (n > INT_MAX - 2) return false;
            auto* copy = static_cast<char*>(velmora_mallocEx(static_cast<int>(n) + 2, file, line));
            std::memcpy(dst, &copy, sizeof copy);
            if (!copy) {
                failure = 0;
                return false;
            }
            std::memcpy(copy, in + pos, static_cast<size_t>(n));  // zero fill ends it twice
        } else if (dst) {
            std::memcpy(dst, in + pos, static_cast<size_t>(n));
        }
        pos += n;
        last = kNoLength;
        return true;
    }
    VELMORA_INLINE bool empty() { return true; }
    // x and every unknown letter skip one byte.
    VELMORA_INLINE bool oneByte(bool isX) {
        if (pos + 1 > size) return false;
        ++pos;
        if (isX) last = kNoLength;
        return true;
    }
};

template <bool Big, bool Aligned>
VELMORA_INLINE int unpackFields(const char* file, int line, const uint8_t* in, int64_t size, const Format& f,
                                va_list& ap) {
    Unpacker<Big, Aligned> w{file, line, in, size, f.maxAlign, ap};
    return walkFields(f.fields, w) ? static_cast<int>(w.pos) : w.failure;
}

[[gnu::noinline]] int unpackOther(const char* file, int line, const uint8_t* in, int64_t size, const Format& f,
                                  va_list& ap) {
    if (f.maxAlign > 1)
        return f.big ? unpackFields<true, true>(file, line, in, size, f, ap)
                     : unpackFields<false, true>(file, line, in, size, f, ap);
    return f.big ? unpackFields<true, false>(file, line, in, size, f, ap)
                 : unpackFields<false, false>(file, line, in, size, f, ap);
}

VELMORA_INLINE int unpackWith(const char* file, int line, const void* data, int len, const char* fmt, va_list& ap) {
    const Format f = openFormat(fmt);
    // Null data reads as no bytes, from an address that the copies of empty fields may use.
    static constexpr uint8_t kNoData[1] = {};
    const auto* in = data ? static_cast<const uint8_t*>(data) : kNoData;
    const int64_t size = len < 0 || !data ? 0 : len;
    if (!f.big || f.maxAlign > 1) return unpackOther(file, line, in, size, f, ap);
    return unpackFields<true, false>(file, line, in, size, f, ap);
}

struct Measurer {
    int64_t maxAlign;
    int64_t total = 0;

    bool integer(int64_t n, bool) { return n > 0 && add(integerPadding(total, n, maxAlign) + n); }
    bool bytes(int64_t n) { return n > 0 && add(n); }
    bool run(bool) { return false; }
    bool empty() { return false; }
    bool oneByte(bool) { return add(1); }
    bool add(int64_t n) {
        total += n;
        return total <= INT_MAX;
    }
};

} // namespace

// The v-forms copy their list into a local, to keep it out of memory as the others do.

int vpackBounded(void* buf, int capacity, const char* fmt, va_list ap) {
    va_list local;
    va_copy(local, ap);
    const int n = packWith(buf, capacity, fmt, local);
    va_end(local);
    return n;
}

int packBounded(void* buf, int capacity, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = packWith(buf, capacity, fmt, ap);
    va_end(ap);
    return n;
}

int pack(void* buf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = packWith(buf, INT_MAX, fmt, ap);
    va_end(ap);
    return n;
}

int vunpackEx(const char* file, int line, const void* data, int len, const char* fmt, va_list ap) {
    va_list local;
    va_copy(local, ap);
    const int n = unpackWith(file, line, data, len, fmt, local);
    va_end(local);
    return n;
}

int unpackEx(const char* file, int line, const void* data, int len, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = unpackWith(file, line, data, len, fmt, ap);
    va_end(ap);
    return n;
}

int packLen(const char* fmt) {
    const Format f = openFormat(fmt);
    Measurer w{f.maxAlign};
    return walkFields(f.fields, w) ? static_cast<int>(w.total) : -1;
}

int checkCPUendian() { return std::endian::native == std::endian::big ? 1 : 0; }

unsigned int getInteger(const void* data, int n) {
    const auto* in = static_cast<const uint8_t*>(data);
    unsigned int v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | in[i];
    return v;
}
