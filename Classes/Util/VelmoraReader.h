#pragma once
// A cursor over bytes from outside (a message body, a node item) that every decoder reads
// through, so that the checks on lengths and counts live in one place.
//
// read<">...">(&a, &b, ...) runs the typed codec (VelmoraFormat.h: the format is checked
// against the destinations while compiling) at the cursor and advances past what it consumed:
//     int32_t id = 0; int16_t nameLen = 0; char* name = nullptr;
//     bool ok = in.read<">ihp">(&id, &nameLen, &name);
// readFormat() does the same with a runtime format. A failed read (the
// data runs short, a length is missing, negative or too long, or a string cannot be
// allocated) makes the reader fail for good: every later call does nothing and returns false,
// so a decoder can chain its reads and test once. Strings decoded before a failure belong to
// the caller, who frees them on every failure path (list() does this for its entries).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Util/VelmoraFormat.h"

#include "Util/velmora_mem.h"
#include "eng/Log.h"

class VelmoraReader {
public:
    // file and line name the decoder in the allocation report (see VELMORA_READER).
    VelmoraReader(const char* file, int line, const void* data, long len);

    // The codec at the cursor. A result of 0 for a format with a p field is the codec's way
    // of saying that a string could not be allocated: a failure like any other.
    template <velmora::FixedFormat F, class... A>
    bool read(A&&... destinations) {
        if (!ok_) return false;
        const size_t left = len_ - pos_;
        const int n = velmora::unpack<F>(file_, line_, data_ + pos_, left > INT_MAX ? INT_MAX : static_cast<int>(left),
                                         std::forward<A>(destinations)...);
        return advance(n, velmora::hasRun<F>);
    }
    bool readFormat(const char* fmt, ...);
    // A literal format goes in the template argument, read<">ib">(&a, &b), to be checked
    // while compiling; readFormat takes a format that is not a literal.
    bool read(const char* fmt, ...) = delete;
    // Steps over n bytes; fails when fewer remain or n is negative.
    bool skip(long n);
    // Marks the reader failed (a decoder's own check refused the data).
    bool fail();

    bool ok() const { return ok_; }
    const char* cursor() const { return data_ + pos_; }
    size_t consumed() const { return pos_; }
    size_t remaining() const { return ok_ ? len_ - pos_ : 0; }
    const char* file() const { return file_; }
    int line() const { return line_; }

    // Whether a wire count can be honoured before anything is allocated: at least 0 and at
    // most the remaining bytes over the smallest wire size of one entry (computed in size_t).
    static bool countFits(long long count, size_t remaining, size_t minWireSize);

    // What a negative wire count means for a list: refused (the reader fails), or an empty
    // list (null, nothing allocated) and the decode goes on, where the protocol says that a
    // list is null when its count is below 1. A count above what the body holds fails either way.
    enum class Negative { refused, empty };

    // A counted list: checks count against what remains (countFits), then reads count
    // entries into a new zero-filled tracked array with readEntry(reader, entry) -> bool.
    // On any failure every entry read so far (the partial one included) is handed to
    // freeEntry(entry), the array is freed, out is null and the reader fails. A count of 0
    // (or a negative one under Negative::empty) gives a null array.
    template <class T, class ReadEntry, class FreeEntry>
    bool list(long long count, size_t minWireSize, T*& out, ReadEntry readEntry, FreeEntry freeEntry,
              Negative negative);
    // Every list names what a negative count means: Negative::refused or Negative::empty.
    template <class T, class ReadEntry, class FreeEntry>
    bool list(long long count, size_t minWireSize, T*& out, ReadEntry readEntry, FreeEntry freeEntry) = delete;

private:
    bool advance(int consumed, bool hasRun);
    void* allocate(size_t bytes);
    void release(void* block);

    const char* file_;
    int line_;
    const char* data_;
    size_t len_;
    size_t pos_ = 0;
    bool ok_ = true;
};

template <class T, class ReadEntry, class FreeEntry>
bool VelmoraReader::list(long long count, size_t minWireSize, T*& out, ReadEntry readEntry, FreeEntry freeEntry,
                         Negative negative) {
    out = nullptr;
    if (!ok_) return false;
    if (count < 0 && negative == Negative::empty) return true;
    if (!countFits(count, remaining(), minWireSize)) {
        eng::log("%s:%d: list of %lld entries does not fit in %zu bytes", file_, line_, count, remaining());
        return fail();
    }
    if (count == 0) return true;
    auto* entries = static_cast<T*>(allocate(static_cast<size_t>(count) * sizeof(T)));
    if (!entries) return fail();
    for (long long i = 0; i < count; ++i) {
        if (readEntry(*this, entries[i]) && ok_) continue;
        for (long long j = 0; j <= i; ++j) freeEntry(entries[j]);
        release(entries);
        return fail();
    }
    out = entries;
    return true;
}

// A reader naming the calling file and line.
#define VELMORA_READER(data, len) VelmoraReader(VELMORA_SRC, __LINE__, (data), (len))
