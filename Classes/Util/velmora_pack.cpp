#include "Util/velmora_pack.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "Util/velmora_mem.h"

namespace {

// Counts behind letters and after '@' saturate here, far above any real record, so that
// position arithmetic never overflows.
constexpr int64_t kMaxCount = int64_t{1} << 30;
constexpr int kNoLength = -1;

struct Format {
    const char* p;
    bool big;
    int64_t maxAlign;
};

struct Field {
    char letter;
    int64_t size;   // 0 for the run letters, whose size comes from the last integer
    int64_t align;
};

int64_t readCount(const char*& p, int64_t none) {
    if (*p < '0' || *p > '9') return none;
    int64_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < kMaxCount) n = n * 10 + (*p - '0');
        ++p;
    }
    return n < kMaxCount ? n : kMaxCount;
}

Format openFormat(const char* fmt) {
    Format f{fmt ? fmt : "", std::endian::native == std::endian::big, 1};
    if (*f.p == '>') { f.big = true; ++f.p; }
    else if (*f.p == '<') { f.big = false; ++f.p; }
    if (*f.p == '@') {
        ++f.p;
        f.maxAlign = readCount(f.p, 4);
        if (f.maxAlign < 1) f.maxAlign = 1;
    }
    return f;
}

bool isInteger(char c) {
    switch (c) {
    case 'b': case 'B': case 'h': case 'H': case 'i': case 'I': case 'l': case 'L': return true;
    default: return false;
    }
}

inline bool nextField(Format& f, Field& out) {
    char c = *f.p;
    if (!c) return false;
    ++f.p;
    int64_t size = 1;
    int64_t alignBase = 1;
    switch (c) {
    case 'b': case 'B': size = 1; break;
    case 'h': case 'H': size = 2; break;
    case 'i': case 'I': size = 4; break;
    case 'l': case 'L': size = readCount(f.p, 4); if (size > 4) size = 4; break;
    case 'c': size = readCount(f.p, 1); break;
    case 'p': case 'P': case 's': case 'S': size = 0; break;
    default: size = 1; break;  // x and every unknown letter
    }
    if (isInteger(c)) alignBase = size > 0 ? size : 1;
    out.letter = c;
    out.size = size;
    out.align = alignBase < f.maxAlign ? alignBase : f.maxAlign;
    return true;
}

// Without '@' every alignment is 1; the division is paid only by aligned formats.
inline int64_t padding(int64_t pos, int64_t align) {
    if (align <= 1) return 0;
    if ((align & (align - 1)) == 0) return -pos & (align - 1);
    return (align - pos % align) % align;
}

inline void writeInt(uint8_t* dst, uint32_t v, int64_t n, bool big) {
    if (n == 4 && big) {
        dst[0] = static_cast<uint8_t>(v >> 24); dst[1] = static_cast<uint8_t>(v >> 16);
        dst[2] = static_cast<uint8_t>(v >> 8); dst[3] = static_cast<uint8_t>(v);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        int64_t shift = 8 * (big ? n - 1 - i : i);
        dst[i] = static_cast<uint8_t>(v >> shift);
    }
}

inline uint32_t readInt(const uint8_t* src, int64_t n, bool big) {
    if (n == 4 && big)
        return (uint32_t{src[0]} << 24) | (uint32_t{src[1]} << 16) | (uint32_t{src[2]} << 8) | src[3];
    uint32_t v = 0;
    for (int64_t i = 0; i < n; ++i) {
        uint8_t byte = src[big ? i : n - 1 - i];
        v = (v << 8) | byte;
    }
    return v;
}

inline void storeInt(void* dst, uint32_t v, int64_t n) {
    if (n == 1) { uint8_t b = static_cast<uint8_t>(v); std::memcpy(dst, &b, 1); }
    else if (n == 2) { uint16_t h = static_cast<uint16_t>(v); std::memcpy(dst, &h, 2); }
    else if (n == 4) { std::memcpy(dst, &v, 4); }
}

} // namespace

int vpackBounded(void* buf, int capacity, const char* fmt, va_list ap) {
    auto* out = static_cast<uint8_t*>(buf);
    const int64_t cap = capacity < 0 ? 0 : capacity;
    Format f = openFormat(fmt);
    Field fd{};
    int64_t pos = 0;
    int last = kNoLength;
    while (nextField(f, fd)) {
        int64_t pad = padding(pos, fd.align);
        if (pos + pad > cap) return -1;
        std::memset(out + pos, 0, static_cast<size_t>(pad));
        pos += pad;
        if (isInteger(fd.letter)) {
            int v = va_arg(ap, int);
            if (pos + fd.size > cap) return -1;
            writeInt(out + pos, static_cast<uint32_t>(v), fd.size, f.big);
            pos += fd.size;
            last = v;
            continue;
        }
        switch (fd.letter) {
        case 'c':
        case 'p': {
            const void* src = va_arg(ap, const void*);
            int64_t n = fd.size;
            if (fd.letter == 'p' || n == 0) {
                if (last < 0) return -1;
                n = last;
            }
            // The length already written must describe the bytes that follow it.
            if (fd.letter == 'p' && !src && n > 0) return -1;
            if (pos + n > cap) return -1;
            if (src) std::memcpy(out + pos, src, static_cast<size_t>(n));
            else std::memset(out + pos, 0, static_cast<size_t>(n));
            pos += n;
            last = kNoLength;
            break;
        }
        case 'P': case 's': case 'S':
            break;
        default:  // x and every unknown letter: one zero byte, as packLen and unpackEx count it
            if (pos + 1 > cap) return -1;
            out[pos++] = 0;
            if (fd.letter == 'x') last = kNoLength;
            break;
        }
    }
    return static_cast<int>(pos);
}

int packBounded(void* buf, int capacity, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vpackBounded(buf, capacity, fmt, ap);
    va_end(ap);
    return n;
}

int pack(void* buf, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vpackBounded(buf, INT_MAX, fmt, ap);
    va_end(ap);
    return n;
}

int vunpackEx(const char* file, int line, const void* data, int len, const char* fmt, va_list ap) {
    const auto* in = static_cast<const uint8_t*>(data);
    const int64_t size = len < 0 || !data ? 0 : len;
    Format f = openFormat(fmt);
    Field fd{};
    int64_t pos = 0;
    int last = kNoLength;
    while (nextField(f, fd)) {
        pos += padding(pos, fd.align);
        if (pos + fd.size > size) return -1;
        if (isInteger(fd.letter)) {
            void* dst = va_arg(ap, void*);
            uint32_t v = readInt(in + pos, fd.size, f.big);
            bool isSigned = fd.letter >= 'a';
            if (isSigned && fd.size > 0 && fd.size < 4 && (v >> (8 * fd.size - 1)) & 1u)
                v |= ~uint32_t{0} << (8 * fd.size);
            if (dst) storeInt(dst, v, fd.size);
            last = static_cast<int>(static_cast<int32_t>(v));
            pos += fd.size;
            continue;
        }
        switch (fd.letter) {
        case 'c': {
            void* dst = va_arg(ap, void*);
            if (dst) std::memcpy(dst, in + pos, static_cast<size_t>(fd.size));
            pos += fd.size;
            last = kNoLength;
            break;
        }
        case 'p':
        case 'P': {
            void* dst = va_arg(ap, void*);
            if (last < 0 || last > size - pos) return -1;
            int64_t n = last;
            if (dst && fd.letter == 'p') {
                if (n > INT_MAX - 2) return -1;
                auto* copy = static_cast<char*>(velmora_mallocEx(static_cast<int>(n) + 2, file, line));
                std::memcpy(dst, &copy, sizeof copy);
                if (!copy) return 0;
                std::memcpy(copy, in + pos, static_cast<size_t>(n));  // zero fill ends it twice
            } else if (dst) {
                std::memcpy(dst, in + pos, static_cast<size_t>(n));
            }
            pos += n;
            last = kNoLength;
            break;
        }
        case 's': case 'S':
            break;
        default:  // x and every unknown letter skip one byte
            pos += fd.size;
            if (fd.letter == 'x') last = kNoLength;
            break;
        }
    }
    return static_cast<int>(pos);
}

int unpackEx(const char* file, int line, const void* data, int len, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vunpackEx(file, line, data, len, fmt, ap);
    va_end(ap);
    return n;
}

int packLen(const char* fmt) {
    Format f = openFormat(fmt);
    Field fd{};
    int64_t total = 0;
    while (nextField(f, fd)) {
        if (fd.size == 0) return -1;
        total += padding(total, fd.align) + fd.size;
        if (total > INT_MAX) return -1;
    }
    return static_cast<int>(total);
}

int checkCPUendian() { return std::endian::native == std::endian::big ? 1 : 0; }

unsigned int getInteger(const void* data, int n) {
    const auto* in = static_cast<const uint8_t*>(data);
    unsigned int v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | in[i];
    return v;
}
