#pragma once
// A row of the message table (VelmoraMessages.h): code, hall word or not, the format of the
// fields after the head, and the names of the arguments in wire order. The row's send()
// checks every argument against its letter while compiling and builds the frame through
// VelmoraFrame; the frame's size always comes from the fields.
//
// Formats of rows: '>' then the letters b B h H i I, each taking an integer that fits it (as
// VELMORA_PACK checks); a letter followed by p is one argument, a text: a const char*
// (zero-terminated, null for an empty one), a std::string or std::string_view, or
// velmora::Bytes{pointer, length} for bytes that are not a zero-terminated text. Its length
// is written in the letter; a text too long for the letter is cut to fit at a UTF-8
// character boundary (with a log line).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "Net/VelmoraFrame.h"
#include "Util/VelmoraFormat.h"

namespace velmora {

// A byte run of a row given by pointer and length.
struct Bytes {
    const void* data;
    int length;
};

enum class HallWord : bool { no = false, yes = true };

namespace message_detail {

using format_detail::Kind;

enum class Slot : uint8_t { Integer, Text };

template <size_t N>
struct RowLayout {
    int slots = 0;
    Slot slot[N > 0 ? N : 1]{};
    char letter[N > 0 ? N : 1]{};
    int position[N > 0 ? N : 1]{};
    int fixedBytes = 0;  // integer fields, length fields included
    bool valid = true;
    int badPosition = 0;
};

template <size_t N>
constexpr RowLayout<N> rowLayout(const FixedFormat<N>& f) {
    RowLayout<N> r{};
    const auto p = format_detail::parse(f, false);
    if (N < 2 || f.text[0] != '>') r.valid = false;
    for (int k = 0; k < p.count; ++k) {
        const auto& fd = p.fields[k];
        const bool plain = fd.kind == Kind::Integer && fd.letter != 'l' && fd.letter != 'L';
        if (!plain) {
            r.valid = false;
            r.badPosition = fd.position;
            break;
        }
        const bool text = k + 1 < p.count && p.fields[k + 1].kind == Kind::Run;
        r.slot[r.slots] = text ? Slot::Text : Slot::Integer;
        r.letter[r.slots] = fd.letter;
        r.position[r.slots] = fd.position;
        ++r.slots;
        r.fixedBytes += static_cast<int>(fd.width);
        if (text) ++k;
    }
    return r;
}

template <FixedFormat F>
inline constexpr auto kRow = rowLayout(F);

constexpr int64_t lengthFieldMax(char letter) {
    switch (letter) {
    case 'b': return INT8_MAX;
    case 'B': return UINT8_MAX;
    case 'h': return INT16_MAX;
    case 'H': return UINT16_MAX;
    default: return INT32_MAX;
    }
}

template <char Letter>
using LengthType = std::conditional_t<
    Letter == 'b', int8_t,
    std::conditional_t<Letter == 'B', uint8_t,
                       std::conditional_t<Letter == 'h', int16_t,
                                          std::conditional_t<Letter == 'H', uint16_t,
                                                             std::conditional_t<Letter == 'i', int32_t, uint32_t>>>>>;

template <class A>
constexpr bool isText() {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_null_pointer_v<T> || std::is_same_v<T, Bytes> || std::is_same_v<T, std::string> ||
                  std::is_same_v<T, std::string_view>)
        return true;
    else if constexpr (std::is_array_v<T>) return std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>;
    else if constexpr (std::is_pointer_v<T>) return std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, char>;
    else return false;
}

template <int Position, char Letter, Slot S, class A>
struct RowArgument {
    static_assert(S != Slot::Integer || format_detail::integerFits<std::remove_cvref_t<A>>(
                                            Letter == 'b' || Letter == 'h' || Letter == 'i',
                                            Letter == 'b' || Letter == 'B' ? 1 : Letter == 'h' || Letter == 'H' ? 2 : 4),
                  "message row: this integer field takes an integer type that fits it (b h i: signed, or unsigned "
                  "and narrower; B H I: unsigned, or int); cast the argument");
    static_assert(S != Slot::Text || isText<A>(),
                  "message row: this text field takes a const char*, a std::string(_view) or velmora::Bytes");
    static constexpr bool ok = true;
};

template <int Position, bool Valid>
struct RowFormat {
    static_assert(Valid, "message row: the format is '>' then b B h H i I, each optionally followed by p");
    static constexpr bool ok = true;
};

struct Run {
    const char* data;
    int length;
    bool ok;
};

void logCut(uint16_t code, int from, int to);
void logMissingBytes(uint16_t code, int length);
int fitText(const char* s, int len, int64_t max);

template <char Letter, class A>
inline Run textRun(uint16_t code, const A& a) {
    using T = std::remove_cvref_t<A>;
    const char* data = nullptr;
    int64_t len = 0;
    if constexpr (std::is_same_v<T, Bytes>) {
        data = static_cast<const char*>(a.data);
        len = a.length;
        if (len < 0 || (len > 0 && !data)) {
            logMissingBytes(code, a.length);
            return {nullptr, 0, false};
        }
    } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
        data = a.data();
        len = static_cast<int64_t>(a.size());
    } else if constexpr (std::is_null_pointer_v<T>) {
        data = nullptr;
    } else {
        data = a;
        len = data ? static_cast<int64_t>(std::char_traits<char>::length(data)) : 0;
    }
    const int64_t max = lengthFieldMax(Letter);
    const int whole = len > INT32_MAX ? INT32_MAX : static_cast<int>(len);
    const int fits = fitText(data, whole, max);
    if (fits != len) logCut(code, whole, fits);
    return {data, fits, true};
}

// The codec's arguments of one slot: the integer, or the length and the bytes of a text.
template <auto R, int S, class A>
[[gnu::always_inline]] inline auto codecArguments(const A& a, const Run& run) {
    if constexpr (R.slot[S] == Slot::Integer) return std::tuple<const A&>(a);
    else return std::tuple<LengthType<R.letter[S]>, const char*>(static_cast<LengthType<R.letter[S]>>(run.length),
                                                                   run.data);
}

template <auto R, int S, class A>
[[gnu::always_inline]] inline void measureSlot(uint16_t code, const A& a, Run& run, int64_t& size, bool& ok) {
    if constexpr (R.slot[S] == Slot::Text) {
        run = textRun<R.letter[S]>(code, a);
        ok = ok && run.ok;
        size += run.length;
    }
}

inline constexpr auto kNoFill = [](VelmoraFrame&) {};

template <FixedFormat F, class Fill, int... S, class... A>
[[gnu::always_inline]] inline int sendRow(uint16_t code, bool hallWord, int64_t extraBytes, const Fill& fill,
                                          std::integer_sequence<int, S...>, const A&... args) {
    constexpr auto& R = kRow<F>;
    static_assert((RowArgument<R.position[S], R.letter[S], R.slot[S], A>::ok && ...));
    Run runs[sizeof...(A) > 0 ? sizeof...(A) : 1]{};
    int64_t size = R.fixedBytes;
    bool ok = true;
    (measureSlot<R, S>(code, args, runs[S], size, ok), ...);
    if (!ok) return -1;
    if (extraBytes < 0) return -1;
    VelmoraFrame frame(code, hallWord, size + extraBytes);
    std::apply([&](const auto&... codecArgs) { frame.template put<F>(codecArgs...); },
               std::tuple_cat(codecArguments<R, S>(args, runs[S])...));
    fill(frame);
    return frame.send();
}

} // namespace message_detail

// One message the client sends. The names document the arguments, in wire order; the test
// over the table reads them.
template <uint16_t Code, HallWord Hall, FixedFormat F>
struct Message {
    static constexpr uint16_t code = Code;
    static constexpr bool hallWord = Hall == HallWord::yes;
    static constexpr auto& format = F.text;
    static constexpr int arguments = message_detail::kRow<F>.slots;

    const char* names[arguments > 0 ? arguments : 1]{};

    template <class... S>
    consteval Message(S... argumentNames) : names{argumentNames...} {  // NOLINT(implicit)
        static_assert(message_detail::RowFormat<message_detail::kRow<F>.badPosition, message_detail::kRow<F>.valid>::ok);
        static_assert(sizeof...(S) == arguments, "message row: name every argument of the format once, in wire order");
    }

    // Builds and sends the frame: 0 when it was handed to the connection, -1 when nothing was
    // sent (a byte run without its bytes, an allocation failure).
    template <class... A>
    static int send(const A&... args) {
        static_assert(sizeof...(A) == arguments, "message row: one argument per name of the row, in wire order");
        return message_detail::sendRow<F>(Code, hallWord, 0, message_detail::kNoFill,
                                          std::make_integer_sequence<int, arguments>{}, args...);
    }
    // For senders that compute more fields behind the row's (a list): the frame gets
    // extraBytes more, which fill(VelmoraFrame&) writes with put(); a frame that fill does
    // not fill exactly is not sent.
    template <class Fill, class... A>
    static int sendWith(int64_t extraBytes, const Fill& fill, const A&... args) {
        static_assert(sizeof...(A) == arguments, "message row: one argument per name of the row, in wire order");
        return message_detail::sendRow<F>(Code, hallWord, extraBytes, fill,
                                          std::make_integer_sequence<int, arguments>{}, args...);
    }
};

// What the test over the whole table reads of a row.
struct MessageInfo {
    uint16_t code;
    bool hallWord;
    const char* format;
    const char* sender;  // the named sender that uses the row
    // Sends the row with the sample arguments: integer field k (from 0) the value
    // 0x01020304 + k cut to its width, text field k the text of k + 1 letters 'a' + k.
    int (*sample)();
};

namespace message_detail {
inline constexpr const char* kSampleTexts[] = {"a", "bb", "ccc", "dddd", "eeeee", "ffffff", "ggggggg", "hhhhhhhh"};

template <auto R, int S>
constexpr auto sampleArgument() {
    if constexpr (R.slot[S] == Slot::Text) {
        return kSampleTexts[S % 8];
    } else {
        using T = LengthType<R.letter[S]>;
        return static_cast<T>(0x01020304u + static_cast<uint32_t>(S));
    }
}

template <class M, FixedFormat F, int... S>
int sendSample(std::integer_sequence<int, S...>) {
    return M::send(sampleArgument<kRow<F>, S>()...);
}
} // namespace message_detail

template <uint16_t Code, HallWord Hall, FixedFormat F>
constexpr MessageInfo info(const Message<Code, Hall, F>& row, const char* sender) {
    (void)row;
    using M = Message<Code, Hall, F>;
    return {M::code, M::hallWord, M::format, sender, [] {
                return message_detail::sendSample<M, F>(std::make_integer_sequence<int, M::arguments>{});
            }};
}

namespace table {
// The rows of a family, for the test over the whole table; each family file specialises it.
template <int Family>
inline constexpr std::span<const MessageInfo> kRows{};
} // namespace table

} // namespace velmora

// One entry of a family's row list: the row and the name of its sender.
#define VELMORA_ROW(row) ::velmora::info(row, "velmora_" #row)
