#pragma once
// The codec's typed path: a literal format is parsed while compiling, every argument is
// checked against its letter, and the fields become straight-line code (no letter is looked
// up at run time). Bytes and results are those of pack/packBounded/unpackEx for the same
// format (velmora_pack.h holds the letters and their rules), so the runtime codec stays the
// reference and the path for formats that are not literals.
//
//   char buf[9];
//   int n = VELMORA_PACK(buf, sizeof buf, ">ibhp", id, int8_t{flag}, int16_t(len), text);
//   int m = VELMORA_UNPACK(data, len, ">ihp", &id, &textLen, &text);      // char* text
//   velmora::pack<">Hi">(buf, cap, code, value);                           // the same, no macro
//
// Writing (VELMORA_PACK / velmora::pack, as packBounded):
//   b h i l  a signed integer type that fits the field (an unsigned one narrower than it)
//   B H I L  an unsigned integer type that fits the field, or int (or an unscoped enum)
//   c<n>     a pointer to bytes (char, unsigned char, std::byte, void) or nullptr; an array
//            must hold at least n bytes
//   p        a pointer to bytes as for c, or nullptr; the format must have an integer field
//            before it (its length) with no c, p or x between them
//   P x s S and other letters take no argument
// Reading (VELMORA_UNPACK / velmora::unpack, as unpackEx):
//   integer letters a pointer to a variable of exactly the field's width, or nullptr
//            (l3/L3 fill nothing: nullptr only)
//   c<n> P   a pointer to a writable byte buffer (an array: at least n bytes for c), or nullptr
//   p        a char** that receives a tracked copy (free with velmora_freeEx), or nullptr;
//            needs an integer field before it as when writing (P too)
// A count of 0 behind l, L or c, a missing argument or one too many, and any argument that
// does not fit its letter is a compile error; the error's instantiation context names the
// field by its position in the format and its letter (FieldArgument<Position, 'h', ...>).
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Util/velmora_mem.h"

namespace velmora {

// A format as a template argument: velmora::pack<">ib">(...) builds one from the literal.
template <size_t N>
struct FixedFormat {
    char text[N]{};
    consteval FixedFormat(const char (&s)[N]) {  // NOLINT(implicit): built from a literal
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

namespace format_detail {

enum class Kind : uint8_t { Integer, Bytes, Run, Buffer, Zero, Skip, Nothing };
enum class Problem : uint8_t { None, RunWithoutLength, ZeroCount };

struct Field {
    Kind kind = Kind::Nothing;
    char letter = 0;
    int position = 0;  // of the letter in the format text
    int64_t width = 0;  // bytes of an integer or a c field
    bool isSigned = false;
};

constexpr int64_t kMaxCount = int64_t{1} << 30;  // as the runtime codec saturates counts

template <size_t N>
struct Parsed {
    bool big = false;
    int64_t maxAlign = 1;
    int count = 0;
    Field fields[N > 0 ? N : 1]{};
    Problem problem = Problem::None;
    int problemPosition = 0;
    char problemLetter = 0;
    bool hasRun = false;  // a p field: a result of 0 means a string could not be allocated
};

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// forReading: P also clears the length and needs one (as unpackEx treats it).
template <size_t N>
constexpr Parsed<N> parse(const FixedFormat<N>& f, bool forReading) {
    Parsed<N> out{};
    const char* t = f.text;
    size_t i = 0;
    auto at = [&](size_t k) { return k < N ? t[k] : '\0'; };
    auto readCount = [&](int64_t none, bool& present) {
        present = isDigit(at(i));
        if (!present) return none;
        int64_t n = 0;
        while (isDigit(at(i))) {
            if (n < kMaxCount) n = n * 10 + (at(i) - '0');
            ++i;
        }
        return n < kMaxCount ? n : kMaxCount;
    };
    out.big = std::endian::native == std::endian::big;
    if (at(i) == '>') { out.big = true; ++i; }
    else if (at(i) == '<') { out.big = false; ++i; }
    if (at(i) == '@') {
        ++i;
        bool present = false;
        out.maxAlign = readCount(4, present);
        if (out.maxAlign < 1) out.maxAlign = 1;
    }
    bool hasLength = false;
    auto flag = [&](Problem p, const Field& fd) {
        if (out.problem != Problem::None) return;
        out.problem = p;
        out.problemPosition = fd.position;
        out.problemLetter = fd.letter;
    };
    while (char c = at(i)) {
        Field fd{};
        fd.letter = c;
        fd.position = static_cast<int>(i);
        ++i;
        switch (c) {
        case 'b': case 'B': case 'h': case 'H': case 'i': case 'I':
            fd.kind = Kind::Integer;
            fd.width = (c == 'b' || c == 'B') ? 1 : (c == 'h' || c == 'H') ? 2 : 4;
            fd.isSigned = c == 'b' || c == 'h' || c == 'i';
            hasLength = true;
            break;
        case 'l': case 'L': {
            bool present = false;
            const int64_t n = readCount(4, present);
            fd.kind = Kind::Integer;
            fd.width = n > 4 ? 4 : n;
            fd.isSigned = c == 'l';
            if (n == 0) flag(Problem::ZeroCount, fd);
            hasLength = true;
            break;
        }
        case 'c': {
            bool present = false;
            fd.kind = Kind::Bytes;
            fd.width = readCount(1, present);
            if (fd.width == 0) flag(Problem::ZeroCount, fd);
            hasLength = false;
            break;
        }
        case 'p':
            fd.kind = Kind::Run;
            out.hasRun = true;
            if (!hasLength) flag(Problem::RunWithoutLength, fd);
            hasLength = false;
            break;
        case 'P':
            fd.kind = Kind::Buffer;
            if (forReading) {
                if (!hasLength) flag(Problem::RunWithoutLength, fd);
                hasLength = false;
            }
            break;
        case 'x':
            fd.kind = Kind::Zero;
            fd.width = 1;
            hasLength = false;
            break;
        case 's': case 'S':
            fd.kind = Kind::Nothing;
            break;
        default:
            fd.kind = Kind::Skip;
            fd.width = 1;
            break;
        }
        out.fields[out.count++] = fd;
    }
    return out;
}

constexpr bool takesArgument(Kind k, bool forReading) {
    switch (k) {
    case Kind::Integer: case Kind::Bytes: case Kind::Run: return true;
    case Kind::Buffer: return forReading;
    default: return false;
    }
}

template <size_t N>
struct Layout {
    Parsed<N> parsed;
    int args = 0;
    int argOf[N > 0 ? N : 1]{};  // argument index of each field, -1 for none
};

template <size_t N>
constexpr Layout<N> layout(const FixedFormat<N>& f, bool forReading) {
    Layout<N> l{};
    l.parsed = parse(f, forReading);
    for (int k = 0; k < l.parsed.count; ++k)
        l.argOf[k] = takesArgument(l.parsed.fields[k].kind, forReading) ? l.args++ : -1;
    return l;
}

// ---- argument rules ---------------------------------------------------------------------

template <class T>
inline constexpr bool isPlainInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

template <class T>
inline constexpr bool isUnscopedEnum = std::is_enum_v<T> && std::is_convertible_v<T, int>;

// An unscoped enumeration passes as the int it converts to (a tag or code constant).
template <class T>
constexpr bool integerFits(bool letterSigned, int64_t width) {
    if constexpr (isUnscopedEnum<T>) {
        return integerFits<int>(letterSigned, width);
    } else if constexpr (!isPlainInteger<T>) {
        return false;
    } else {
        const int64_t w = width;
        const auto size = static_cast<int64_t>(sizeof(T));
        if (letterSigned) return std::is_signed_v<T> ? size <= w : size < w;
        return std::is_unsigned_v<T> ? size <= w : std::is_same_v<T, int>;
    }
}

template <class T>
inline constexpr bool isByte = std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                               std::is_same_v<T, unsigned char> || std::is_same_v<T, std::byte> ||
                               std::is_same_v<T, void>;

// A source of bytes for c and p: nullptr, a pointer to (const) bytes, or an array of bytes.
template <class A>
constexpr bool bytesSource(int64_t atLeast) {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_null_pointer_v<T>) return true;
    else if constexpr (std::is_array_v<T>) return isByte<std::remove_cv_t<std::remove_extent_t<T>>> &&
                                                   static_cast<int64_t>(std::extent_v<T>) >= atLeast;
    else if constexpr (std::is_pointer_v<T>) return isByte<std::remove_cv_t<std::remove_pointer_t<T>>>;
    else return false;
}

// A writable byte buffer for c and P on reading.
template <class A>
constexpr bool bytesSink(int64_t atLeast) {
    using R = std::remove_reference_t<A>;
    if constexpr (std::is_array_v<R>) {
        using E = std::remove_extent_t<R>;
        return isByte<std::remove_cv_t<E>> && !std::is_const_v<E> && static_cast<int64_t>(std::extent_v<R>) >= atLeast;
    } else {
        using T = std::remove_cv_t<R>;
        if constexpr (std::is_null_pointer_v<T>) return true;
        else if constexpr (std::is_pointer_v<T>) return isByte<std::remove_pointer_t<T>> &&
                                                         !std::is_const_v<std::remove_pointer_t<T>>;
        else return false;
    }
}

template <class A>
constexpr bool integerSink(int64_t width) {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_null_pointer_v<T>) return true;
    else if constexpr (std::is_pointer_v<T>) {
        using V = std::remove_pointer_t<T>;
        if (width != 1 && width != 2 && width != 4) return false;  // such a field fills nothing
        return isPlainInteger<std::remove_cv_t<V>> && !std::is_const_v<V> && static_cast<int64_t>(sizeof(V)) == width;
    } else {
        return false;
    }
}

template <class A>
constexpr bool stringSink() {
    using T = std::remove_cvref_t<A>;
    return std::is_null_pointer_v<T> || std::is_same_v<T, char**>;
}

// The checks, as types, so that a failing one names the field in its instantiation context.
template <int Position, char Letter, int64_t Width, bool LetterSigned, Kind K, class A>
struct FieldArgumentForWriting {
    static_assert(K != Kind::Integer || integerFits<std::remove_cvref_t<A>>(LetterSigned, Width),
                  "VELMORA_PACK: this integer field takes an integer type that fits it (b h i l: signed, or "
                  "unsigned and narrower; B H I L: unsigned, or int); cast the argument");
    static_assert(K != Kind::Bytes || bytesSource<A>(Width),
                  "VELMORA_PACK: this c field takes a pointer to bytes (or an array of at least its count), or nullptr");
    static_assert(K != Kind::Run || bytesSource<A>(0),
                  "VELMORA_PACK: this p field takes a const char* (or another pointer to bytes), or nullptr");
    static constexpr bool ok = true;
};

template <int Position, char Letter, int64_t Width, Kind K, class A>
struct FieldArgumentForReading {
    static_assert(K != Kind::Integer || integerSink<A>(Width),
                  "VELMORA_UNPACK: this integer field takes a pointer to a variable of exactly its width, or nullptr");
    static_assert(K != Kind::Bytes || bytesSink<A>(Width),
                  "VELMORA_UNPACK: this c field takes a writable byte buffer of at least its count, or nullptr");
    static_assert(K != Kind::Run || stringSink<A>(),
                  "VELMORA_UNPACK: this p field takes a char** that receives the string, or nullptr");
    static_assert(K != Kind::Buffer || bytesSink<A>(0),
                  "VELMORA_UNPACK: this P field takes a writable byte buffer, or nullptr");
    static constexpr bool ok = true;
};

template <int Position, char Letter, Problem P>
struct FormatField {
    static_assert(P != Problem::RunWithoutLength,
                  "velmora format: a p field needs an integer field before it (its length), with no c, p or x between");
    static_assert(P != Problem::ZeroCount, "velmora format: a count of 0 behind l, L or c has no width");
    static constexpr bool ok = true;
};

// ---- field primitives -------------------------------------------------------------------

constexpr int64_t padding(int64_t pos, int64_t n, int64_t maxAlign) {
    const int64_t align = n < maxAlign ? n : maxAlign;
    if (align <= 1) return 0;
    if ((align & (align - 1)) == 0) return -pos & (align - 1);
    return (align - pos % align) % align;
}

template <bool Big, int64_t N>
[[gnu::always_inline]] inline void putInt(uint8_t* dst, uint32_t v) {
    if constexpr (N == 4) {
        if constexpr (Big != (std::endian::native == std::endian::big)) v = __builtin_bswap32(v);
        std::memcpy(dst, &v, 4);
    } else if constexpr (N == 2) {
        auto h = static_cast<uint16_t>(v);
        if constexpr (Big != (std::endian::native == std::endian::big)) h = __builtin_bswap16(h);
        std::memcpy(dst, &h, 2);
    } else {
        for (int64_t i = 0; i < N; ++i) dst[i] = static_cast<uint8_t>(v >> (8 * (Big ? N - 1 - i : i)));
    }
}

template <bool Big, int64_t N>
[[gnu::always_inline]] inline uint32_t getInt(const uint8_t* src) {
    if constexpr (N == 4) {
        uint32_t v;
        std::memcpy(&v, src, 4);
        if constexpr (Big != (std::endian::native == std::endian::big)) v = __builtin_bswap32(v);
        return v;
    } else if constexpr (N == 2) {
        uint16_t v;
        std::memcpy(&v, src, 2);
        if constexpr (Big != (std::endian::native == std::endian::big)) v = __builtin_bswap16(v);
        return v;
    } else {
        uint32_t v = 0;
        for (int64_t i = 0; i < N; ++i) v = (v << 8) | src[Big ? i : N - 1 - i];
        return v;
    }
}

template <int64_t N, bool Signed>
constexpr int lastAfterRead(uint32_t v) {
    if constexpr (Signed && N > 0 && N < 4) {
        if ((v >> (8 * N - 1)) & 1u) v |= ~uint32_t{0} << (8 * N);
    }
    return static_cast<int>(static_cast<int32_t>(v));
}

template <class A>
[[gnu::always_inline]] inline const void* sourcePointer(const A& a) {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_null_pointer_v<T>) return nullptr;
    else return static_cast<const void*>(a);
}

template <class A>
[[gnu::always_inline]] inline void* sinkPointer(A&& a) {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_null_pointer_v<T>) return nullptr;
    else return static_cast<void*>(a);
}

struct PackState {
    uint8_t* out;
    int64_t cap;
    int64_t pos;
    int last;
};

template <auto L, int K, class Tuple>
[[gnu::always_inline]] inline bool packField(PackState& s, const Tuple& args) {
    constexpr Field f = L.parsed.fields[K];
    constexpr bool big = L.parsed.big;
    if constexpr (f.kind == Kind::Integer) {
        if constexpr (L.parsed.maxAlign > 1) {
            const int64_t pad = padding(s.pos, f.width, L.parsed.maxAlign);
            if (s.pos + pad > s.cap) return false;
            std::memset(s.out + s.pos, 0, static_cast<size_t>(pad));
            s.pos += pad;
        }
        const int v = static_cast<int>(std::get<L.argOf[K]>(args));
        if (s.pos + f.width > s.cap) return false;
        putInt<big, f.width>(s.out + s.pos, static_cast<uint32_t>(v));
        s.pos += f.width;
        s.last = v;
        return true;
    } else if constexpr (f.kind == Kind::Bytes || f.kind == Kind::Run) {
        const void* src = sourcePointer(std::get<L.argOf[K]>(args));
        int64_t n = f.width;
        if constexpr (f.kind == Kind::Run) {
            if (s.last < 0) return false;
            if (!src && s.last > 0) return false;
            n = s.last;
        }
        if (s.pos + n > s.cap) return false;
        if (src) std::memcpy(s.out + s.pos, src, static_cast<size_t>(n));
        else std::memset(s.out + s.pos, 0, static_cast<size_t>(n));
        s.pos += n;
        s.last = -1;
        return true;
    } else if constexpr (f.kind == Kind::Zero || f.kind == Kind::Skip) {
        if (s.pos + 1 > s.cap) return false;
        s.out[s.pos++] = 0;
        if constexpr (f.kind == Kind::Zero) s.last = -1;
        return true;
    } else {
        return true;  // P, s, S: nothing
    }
}

template <auto L, class Tuple, int... K>
[[gnu::always_inline]] inline int packAll(PackState& s, const Tuple& args, std::integer_sequence<int, K...>) {
    return (packField<L, K>(s, args) && ...) ? static_cast<int>(s.pos) : -1;
}

struct UnpackState {
    const char* file;
    int line;
    const uint8_t* in;
    int64_t size;
    int64_t pos;
    int last;
    int failure;
};

template <auto L, int K, class Tuple>
[[gnu::always_inline]] inline bool unpackField(UnpackState& s, const Tuple& args) {
    constexpr Field f = L.parsed.fields[K];
    constexpr bool big = L.parsed.big;
    if constexpr (f.kind == Kind::Integer) {
        if constexpr (L.parsed.maxAlign > 1) s.pos += padding(s.pos, f.width, L.parsed.maxAlign);
        if (s.pos + f.width > s.size) return false;
        const uint32_t v = getInt<big, f.width>(s.in + s.pos);
        using A = std::remove_cvref_t<std::tuple_element_t<L.argOf[K], Tuple>>;
        if constexpr (!std::is_null_pointer_v<A>) {
            using V = std::remove_pointer_t<A>;
            if (auto* dst = std::get<L.argOf[K]>(args)) {
                using U = std::make_unsigned_t<V>;
                *dst = static_cast<V>(static_cast<U>(v));
            }
        }
        s.last = lastAfterRead<f.width, f.isSigned>(v);
        s.pos += f.width;
        return true;
    } else if constexpr (f.kind == Kind::Bytes) {
        if (s.pos + f.width > s.size) return false;
        if (void* dst = sinkPointer(std::get<L.argOf[K]>(args)))
            std::memcpy(dst, s.in + s.pos, static_cast<size_t>(f.width));
        s.pos += f.width;
        s.last = -1;
        return true;
    } else if constexpr (f.kind == Kind::Run || f.kind == Kind::Buffer) {
        if (s.last < 0 || s.last > s.size - s.pos) return false;
        const int64_t n = s.last;
        using A = std::remove_cvref_t<std::tuple_element_t<L.argOf[K], Tuple>>;
        if constexpr (f.kind == Kind::Run && !std::is_null_pointer_v<A>) {
            if (char** dst = std::get<L.argOf[K]>(args)) {
                if (n > INT_MAX - 2) return false;
                auto* copy = static_cast<char*>(velmora_mallocEx(static_cast<int>(n) + 2, s.file, s.line));
                *dst = copy;
                if (!copy) {
                    s.failure = 0;
                    return false;
                }
                std::memcpy(copy, s.in + s.pos, static_cast<size_t>(n));  // zero fill ends it twice
            }
        } else if constexpr (f.kind == Kind::Buffer) {
            if (void* dst = sinkPointer(std::get<L.argOf[K]>(args)))
                std::memcpy(dst, s.in + s.pos, static_cast<size_t>(n));
        }
        s.pos += n;
        s.last = -1;
        return true;
    } else if constexpr (f.kind == Kind::Zero || f.kind == Kind::Skip) {
        if (s.pos + 1 > s.size) return false;
        ++s.pos;
        if constexpr (f.kind == Kind::Zero) s.last = -1;
        return true;
    } else {
        return true;
    }
}

template <auto L, class Tuple, int... K>
[[gnu::always_inline]] inline int unpackAll(UnpackState& s, const Tuple& args, std::integer_sequence<int, K...>) {
    return (unpackField<L, K>(s, args) && ...) ? static_cast<int>(s.pos) : s.failure;
}

template <auto L, int... K, class... A>
consteval bool checkWriting(std::integer_sequence<int, K...>, std::tuple<A...>*) {
    return (FieldArgumentForWriting<L.parsed.fields[K].position, L.parsed.fields[K].letter, L.parsed.fields[K].width,
                                    L.parsed.fields[K].isSigned, L.parsed.fields[K].kind,
                                    std::tuple_element_t<(L.argOf[K] < 0 ? 0 : L.argOf[K]),
                                                         std::tuple<A..., std::nullptr_t>>>::ok &&
            ...);
}

template <auto L, int... K, class... A>
consteval bool checkReading(std::integer_sequence<int, K...>, std::tuple<A...>*) {
    return (FieldArgumentForReading<L.parsed.fields[K].position, L.parsed.fields[K].letter, L.parsed.fields[K].width,
                                    L.parsed.fields[K].kind,
                                    std::tuple_element_t<(L.argOf[K] < 0 ? 0 : L.argOf[K]),
                                                         std::tuple<A..., std::nullptr_t>>>::ok &&
            ...);
}

template <auto L>
consteval bool checkFormat() {
    return FormatField<L.parsed.problemPosition, L.parsed.problemLetter, L.parsed.problem>::ok;
}

template <FixedFormat F>
inline constexpr auto kWriting = layout(F, false);
template <FixedFormat F>
inline constexpr auto kReading = layout(F, true);

} // namespace format_detail

// Number of arguments the format takes when writing / reading.
template <FixedFormat F>
inline constexpr int packArgs = format_detail::kWriting<F>.args;
template <FixedFormat F>
inline constexpr int unpackArgs = format_detail::kReading<F>.args;
// Whether the format holds a p field.
template <FixedFormat F>
inline constexpr bool hasRun = format_detail::kReading<F>.parsed.hasRun;
// packLen of the format, known while compiling.
template <FixedFormat F>
consteval int packLen() {
    constexpr auto& p = format_detail::kWriting<F>.parsed;
    int64_t total = 0;
    for (int k = 0; k < p.count; ++k) {
        const auto& f = p.fields[k];
        switch (f.kind) {
        case format_detail::Kind::Integer: total += format_detail::padding(total, f.width, p.maxAlign) + f.width; break;
        case format_detail::Kind::Bytes: case format_detail::Kind::Zero: case format_detail::Kind::Skip:
            total += f.width;
            break;
        default: return -1;
        }
        if (total > INT_MAX) return -1;
    }
    return static_cast<int>(total);
}

// packBounded for a literal format: bytes written, or -1 (bytes before the failing field are
// written) when a p field's length is negative, a p field with a length above 0 has no
// bytes, or the next field would pass capacity.
template <FixedFormat F, class... A>
[[gnu::always_inline]] inline int pack(void* buf, int capacity, const A&... args) {
    using namespace format_detail;
    constexpr auto& L = kWriting<F>;
    static_assert(checkFormat<L>());
    static_assert(L.args == static_cast<int>(sizeof...(A)),
                  "VELMORA_PACK: the number of arguments differs from the fields of the format that take one");
    if constexpr (L.args == static_cast<int>(sizeof...(A))) {
        static_assert(checkWriting<L>(std::make_integer_sequence<int, L.parsed.count>{},
                                      static_cast<std::tuple<const A&...>*>(nullptr)));
        PackState s{static_cast<uint8_t*>(buf), capacity < 0 ? 0 : capacity, 0, -1};
        return packAll<L>(s, std::tuple<const A&...>(args...), std::make_integer_sequence<int, L.parsed.count>{});
    } else {
        return -1;
    }
}

// unpackEx for a literal format: bytes consumed; -1 when the data runs short or a length is
// negative or too long; 0 when a p string cannot be allocated (its pointer is then null).
template <FixedFormat F, class... A>
[[gnu::always_inline]] inline int unpack(const char* file, int line, const void* data, int len, A&&... args) {
    using namespace format_detail;
    constexpr auto& L = kReading<F>;
    static_assert(checkFormat<L>());
    static_assert(L.args == static_cast<int>(sizeof...(A)),
                  "VELMORA_UNPACK: the number of arguments differs from the fields of the format that take one");
    if constexpr (L.args == static_cast<int>(sizeof...(A))) {
        static_assert(checkReading<L>(std::make_integer_sequence<int, L.parsed.count>{},
                                      static_cast<std::tuple<A&&...>*>(nullptr)));
        static constexpr uint8_t kNoData[1] = {};
        UnpackState s{file, line, data ? static_cast<const uint8_t*>(data) : kNoData,
                      len < 0 || !data ? 0 : len, 0, -1, -1};
        return unpackAll<L>(s, std::forward_as_tuple(std::forward<A>(args)...),
                            std::make_integer_sequence<int, L.parsed.count>{});
    } else {
        return -1;
    }
}

} // namespace velmora

// The typed codec with a literal format; see the table at the top of this file.
#define VELMORA_PACK(buf, capacity, fmt, ...) ::velmora::pack<fmt>((buf), (capacity)__VA_OPT__(, ) __VA_ARGS__)
#define VELMORA_UNPACK(data, len, fmt, ...) \
    ::velmora::unpack<fmt>(VELMORA_SRC, __LINE__, (data), (len)__VA_OPT__(, ) __VA_ARGS__)
