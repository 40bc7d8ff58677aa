/*
 * Moves a cursor over bytes that the reader neither copies nor frees. Each read hands the codec
 * what lies between pos_ and len_, and advance() turns the codec's result into a new position or a
 * failure. pos_ stays at or below len_, so len_ - pos_ cannot wrap. Nothing here sets ok_ again
 * once fail() has cleared it.
 */
#include "Util/VelmoraReader.h"

#include <climits>
#include <cstdarg>
#include <cstring>

#include "Util/velmora_pack.h"

VelmoraReader::VelmoraReader(const char* file, int line, const void* data, long len)
    : file_(file), line_(line), data_(static_cast<const char*>(data)),
      len_(data && len > 0 ? static_cast<size_t>(len) : 0) {}

bool VelmoraReader::readFormat(const char* fmt, ...) {
    if (!ok_) return false;
    size_t left = len_ - pos_;
    va_list ap;
    va_start(ap, fmt);
    int n = vunpackEx(file_, line_, data_ + pos_, left > INT_MAX ? INT_MAX : static_cast<int>(left), fmt, ap);
    va_end(ap);
    return advance(n, fmt && std::strchr(fmt, 'p'));
}

bool VelmoraReader::advance(int consumed, bool hasRun) {
    if (consumed < 0 || (consumed == 0 && hasRun)) return fail();
    pos_ += static_cast<size_t>(consumed);
    return true;
}

bool VelmoraReader::skip(long n) {
    if (!ok_) return false;
    if (n < 0 || static_cast<unsigned long>(n) > len_ - pos_) return fail();
    pos_ += static_cast<size_t>(n);
    return true;
}

bool VelmoraReader::fail() {
    ok_ = false;
    return false;
}

bool VelmoraReader::countFits(long long count, size_t remaining, size_t minWireSize) {
    if (count < 0 || minWireSize == 0) return false;
    // Dividing avoids the overflow that count * minWireSize could have: 10 bytes left at 4 per
    // entry give 2, so a count of 3 is refused.
    return static_cast<unsigned long long>(count) <= remaining / minWireSize;
}

void* VelmoraReader::allocate(size_t bytes) {
    // The tracked allocator takes an int, so a larger size must stop here before the cast changes
    // it.
    if (bytes == 0 || bytes > static_cast<size_t>(INT_MAX)) return nullptr;
    return velmora_mallocEx(static_cast<int>(bytes), file_, line_);
}

void VelmoraReader::release(void* block) { velmora_freeEx(block, file_, line_); }
