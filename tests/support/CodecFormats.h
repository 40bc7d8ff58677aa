/*
 * Spells a format text from a seed at compile time and checks that the typed and the runtime codec
 * treat it alike. generate writes the text, kFormat makes it a constant, and packAgrees and
 * unpackAgrees expand its parsed fields: Writing draws the arguments to pack, Sink holds the
 * destinations to unpack into. Both paths get the same input and equally prepared memory, so a
 * difference in result or contents means they disagree.
 */
#pragma once
// Formats made while compiling, from a seed, for the tests and the fuzz target that hold the
// typed path of the codec against the runtime one: every letter of the codec, both byte
// orders and none, alignment marks, counts, and p and P fields behind their lengths.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Util/VelmoraFormat.h"
#include "Util/velmora_pack.h"

namespace codec_formats {

// The longest text generate can write has 13 characters: byte order, '@' and its count, then five
// tokens of two. The zeros left behind it end the string.
inline constexpr size_t kMaxText = 28;

struct Text {
    char t[kMaxText]{};
};

constexpr uint32_t next(uint32_t& s) {
    // Unsigned arithmetic wraps at 32 bits, as this generator needs. The low 8 bits are dropped
    // because they repeat after short periods.
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

constexpr Text generate(uint32_t seed) {
    Text out{};
    size_t n = 0;
    // The multiplier is odd, so different seeds give different starting states, and neighbouring
    // seeds start far apart.
    uint32_t s = seed * 2654435761u + 12345u;
    auto put = [&](char c) { out.t[n++] = c; };
    switch (next(s) % 4) {
    case 0: case 3: put('>'); break;
    case 1: put('<'); break;
    default: break;
    }
    if (next(s) % 6 == 0) {
        put('@');
        // '\0' stands for a bare '@' without a count.
        const char counts[] = {'\0', '2', '4', '8'};
        if (char c = counts[next(s) % 4]) put(c);
    }
    // True while an integer written earlier can still serve as the length of a p or P field.
    bool length = false;
    const char integers[] = {'b', 'B', 'h', 'H', 'i', 'I'};
    const int tokens = 1 + static_cast<int>(next(s) % 5);
    for (int k = 0; k < tokens; ++k) {
        const uint32_t pick = next(s) % 16;
        if (pick < 6 || pick == 15) {
            put(integers[next(s) % 6]);
            length = true;
        } else if (pick == 6 || pick == 7) {
            put(pick == 6 ? 'l' : 'L');
            // Digits run from 1 to 4, so the width 3 comes up too; 0 leaves the letter without a
            // digit.
            if (const uint32_t c = next(s) % 5) put(static_cast<char>('0' + c));
            length = true;
        } else if (pick == 8) {
            put('c');
            if (const uint32_t c = next(s) % 5) put(static_cast<char>('0' + c));
            length = false;
        } else if (pick == 9 || pick == 10 || pick == 11) {
            // A p or P with no integer to use gets one here, so "p" becomes for example "hp". The
            // field uses the length up, and the next one needs its own.
            if (!length) put(integers[next(s) % 6]);
            put(pick == 11 ? 'P' : 'p');
            length = false;
        } else if (pick == 12) {
            put('x');
            length = false;
        } else if (pick == 13) {
            put(next(s) % 2 ? 's' : 'S');
        } else {
            // These leave length as it is, so in "hzp" the h still serves the p.
            const char unknown[] = {'z', 'C', '?'};
            put(unknown[next(s) % 3]);
        }
    }
    return out;
}

template <uint32_t Seed>
inline constexpr Text kText = generate(Seed);
template <uint32_t Seed>
inline constexpr velmora::FixedFormat<kMaxText> kFormat{kText<Seed>.t};

using velmora::format_detail::Kind;

// Whether field K gives the length of a p field behind it (its value must stay small).
template <auto L, int K>
constexpr bool givesLength() {
    if (L.parsed.fields[K].kind != Kind::Integer) return false;
    for (int j = K + 1; j < L.parsed.count; ++j) {
        const Kind k = L.parsed.fields[j].kind;
        // A later integer takes over the role, and a Bytes or Zero field ends it. In "hbp" only b
        // gives the length. Other kinds are passed over.
        if (k == Kind::Integer || k == Kind::Bytes || k == Kind::Zero) return false;
        if (k == Kind::Run || k == Kind::Buffer) return true;
    }
    return false;
}

template <bool Signed, int64_t Width>
using IntegerOf = std::conditional_t<
    Signed, std::conditional_t<Width == 1, int8_t, std::conditional_t<Width == 4, int32_t, int16_t>>,
    std::conditional_t<Width == 1, uint8_t, std::conditional_t<Width == 4, uint32_t, uint16_t>>>;

// The runtime codec takes its integers as int, as a caller of the variadic form passes them.
template <class T>
auto promoted(const T& v) {
    // A uint32_t above the int range keeps its bit pattern: 4294967295 is passed as -1.
    if constexpr (std::is_integral_v<T>) return static_cast<int>(v);
    else return v;
}

// Source of values: next() gives 32 random bits.
template <class Source>
struct Writing {
    // The arguments of field K for the typed writer.
    template <auto L, int K>
    static auto argument(Source& src, const char* bytes) {
        constexpr auto f = L.parsed.fields[K];
        if constexpr (f.kind == Kind::Integer) {
            using T = IntegerOf<f.isSigned, f.width>;
            uint32_t v = src.next();
            // The subtraction wraps for small remainders, and the cast brings the sign back:
            // remainder 0 gives 4294967293, which is -3 in an int8_t.
            if constexpr (givesLength<L, K>()) v = v % 44 - 3;  // -3 to 40: some negative, some long
            return std::tuple<T>(static_cast<T>(v));
        } else if constexpr (f.kind == Kind::Bytes || f.kind == Kind::Run) {
            return std::tuple<const char*>(src.next() % 5 == 0 ? nullptr : bytes);
        } else {
            // An empty tuple vanishes in tuple_cat, so a field without an argument leaves no gap
            // in the call.
            return std::tuple<>();
        }
    }
};

// Packs with both paths; true when result and bytes agree.
template <uint32_t Seed, class Source, int... K>
bool packAgrees(Source& src, std::integer_sequence<int, K...>) {
    constexpr auto F = kFormat<Seed>;
    constexpr auto& L = velmora::format_detail::kWriting<F>;
    char bytes[64];
    for (char& b : bytes) b = static_cast<char>(src.next());
    auto args = std::tuple_cat(Writing<Source>::template argument<L, K>(src, bytes)...);
    // Ranges from -4 to 75, which covers negative, zero and too small capacities and stays below
    // the 128 bytes of the arrays.
    const int capacity = static_cast<int>(src.next() % 80) - 4;
    uint8_t typed[128], runtime[128];
    // Both arrays start with the same pattern and are compared whole, so a byte written past the
    // end by one path shows up as well.
    for (int i = 0; i < 128; ++i) typed[i] = runtime[i] = static_cast<uint8_t>(i * 7 + 1);
    const int a = std::apply([&](const auto&... v) { return velmora::pack<F>(typed, capacity, v...); }, args);
    const int b =
        std::apply([&](const auto&... v) { return packBounded(runtime, capacity, F.text, promoted(v)...); }, args);
    return a == b && std::memcmp(typed, runtime, sizeof typed) == 0;
}

// One destination of field K, kept twice (typed, runtime).
template <auto L, int K>
struct Sink {
    static constexpr auto f = L.parsed.fields[K];
    // Only these widths have a matching integer type; any other integer field gets a null
    // destination from pointer().
    static constexpr bool integer = f.kind == Kind::Integer && (f.width == 1 || f.width == 2 || f.width == 4);
    using T = std::conditional_t<integer, IntegerOf<f.isSigned, f.width>, int>;
    T value{};
    char buffer[80]{};
    char* string = nullptr;
    bool null = false;

    auto pointer() {
        if constexpr (f.kind == Kind::Integer) {
            if constexpr (integer) return null ? static_cast<T*>(nullptr) : &value;
            else return nullptr;
        } else if constexpr (f.kind == Kind::Bytes || f.kind == Kind::Buffer) {
            return null ? static_cast<char*>(nullptr) : buffer;
        } else {
            return null ? static_cast<char**>(nullptr) : &string;
        }
    }
    bool same(const Sink& o) const {
        if (value != o.value || std::memcmp(buffer, o.buffer, sizeof buffer) != 0) return false;
        // The two paths store separate strings, so the contents are compared, not the addresses; a
        // null matches only a null.
        if (!string || !o.string) return string == o.string;
        return std::strcmp(string, o.string) == 0;
    }
    // Sink has no destructor, so a string the codec stored stays allocated until this is called.
    void release() { velmora_freeEx(string, "tests/support/CodecFormats", __LINE__); }
};

template <auto L, int K>
constexpr bool takes() {
    // argOf is negative for a field that takes no argument, and pointerOf then adds nothing to the
    // call.
    return L.argOf[K] >= 0;
}

template <auto L, int K, class Sinks>
auto pointerOf(Sinks& sinks) {
    if constexpr (takes<L, K>()) return std::make_tuple(std::get<K>(sinks).pointer());
    else return std::tuple<>();
}

template <auto L, class Sinks, int... K>
auto pointers(Sinks& sinks, std::integer_sequence<int, K...>) {
    return std::tuple_cat(pointerOf<L, K>(sinks)...);
}

// Unpacks the bytes with both paths; true when result and every destination agree.
template <uint32_t Seed, int... K>
bool unpackAgrees(const uint8_t* data, int len, uint32_t nulls, std::integer_sequence<int, K...>) {
    constexpr auto F = kFormat<Seed>;
    constexpr auto& L = velmora::format_detail::kReading<F>;
    // Field K gets a null destination in both sets when bit K % 32 of nulls and the bit above it
    // are both 0. With nulls = 8, fields 0 and 1 are null, 2 and 3 are not.
    std::tuple<Sink<L, K>...> typed, runtime;
    ((std::get<K>(typed).null = std::get<K>(runtime).null = ((nulls >> (K % 32)) & 3) == 0), ...);
    const auto fields = std::integer_sequence<int, K...>{};
    const int a = std::apply([&](auto... p) { return velmora::unpack<F>("t", 1, data, len, p...); }, pointers<L>(typed, fields));
    const int b = std::apply([&](auto... p) { return unpackEx("t", 1, data, len, F.text, p...); }, pointers<L>(runtime, fields));
    // Compared before the releases below, because same() reads the strings they free.
    const bool same = a == b && (std::get<K>(typed).same(std::get<K>(runtime)) && ...);
    (std::get<K>(typed).release(), ...);
    (std::get<K>(runtime).release(), ...);
    return same;
}

template <uint32_t Seed, class Source>
bool packAgrees(Source& src) {
    // The count is a constant of the parsed format, so the index sequence for the overload above
    // can be built at compile time.
    constexpr int count = velmora::format_detail::kWriting<kFormat<Seed>>.parsed.count;
    return packAgrees<Seed>(src, std::make_integer_sequence<int, count>{});
}

template <uint32_t Seed>
bool unpackAgrees(const uint8_t* data, int len, uint32_t nulls) {
    // Taken from the reading layout, the one that overload indexes, not from the writing one.
    constexpr int count = velmora::format_detail::kReading<kFormat<Seed>>.parsed.count;
    return unpackAgrees<Seed>(data, len, nulls, std::make_integer_sequence<int, count>{});
}

} // namespace codec_formats
