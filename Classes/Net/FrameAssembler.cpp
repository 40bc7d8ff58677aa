/*
 * Turns the arbitrary pieces that socket reads return into whole frames. feed copies what fits
 * into the buffer, then cut hands out the complete frames and moves the unfinished rest to the
 * front. A frame too big for the buffer leaves a count in skip_, which feed uses up before
 * buffering again.
 */
#include "Net/FrameAssembler.h"

#include <algorithm>
#include <cstring>

#include "Util/velmora_pack.h"
#include "eng/Log.h"

FrameAssembler::Result FrameAssembler::feed(const char* chunk, int n, const Sink& sink) {
    // A chunk larger than the free space goes in by parts, so that no frame that
    // fits the buffer is ever lost to an unlucky read boundary.
    while (n > 0) {
        if (skip_ > 0) {
            int d = static_cast<int>(std::min<int64_t>(skip_, n));
            skip_ -= d;
            chunk += d;
            n -= d;
            continue;
        }
        // Given a capacity of at least 4 there is room here: cut keeps a tail only if its whole
        // frame fits cap_, so the loop advances.
        int take = std::min(n, cap_ - len_);
        std::memcpy(buf_ + len_, chunk, static_cast<size_t>(take));
        len_ += take;
        chunk += take;
        n -= take;
        if (cut(sink) == Result::BadLength) return Result::BadLength;
    }
    return Result::Ok;
}

FrameAssembler::Result FrameAssembler::cut(const Sink& sink) {
    if (len_ <= 3) {
        eng::log("recv data length < 4, not enough data;");
        return Result::Ok;
    }
    int pos = 0;
    while (len_ - pos > 3) {
        int64_t frameLen = static_cast<int32_t>(getInteger(buf_ + pos, 4));
        if (frameLen < 0) {
            eng::log("bad protocal length %lld, close the connection", static_cast<long long>(frameLen));
            len_ = 0;
            return Result::BadLength;
        }
        int64_t whole = frameLen + 4;
        if (whole > cap_) {
            eng::log("single protocal length > %d, drop the protocal", cap_);
            // With a capacity of 512000, a length of 600000 and 100 bytes held from pos, 600004 -
            // 100 = 599904 bytes are still to be skipped.
            skip_ = whole - (len_ - pos);
            len_ = 0;
            return Result::Ok;
        }
        if (whole > len_ - pos) break;
        if (frameLen > 0) {
            eng::log("start deal protocal datalen:%d", static_cast<int>(frameLen));
            sink(buf_ + pos + 4, static_cast<int>(frameLen));
        }
        pos += static_cast<int>(whole);
    }
    if (pos > 0) {
        std::memmove(buf_, buf_ + pos, static_cast<size_t>(len_ - pos));
        len_ -= pos;
    }
    return Result::Ok;
}
