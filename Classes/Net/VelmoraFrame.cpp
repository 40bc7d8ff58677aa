/*
 * Builds one outgoing frame in a buffer sized up front, with a cursor that moves past each written
 * field. A failed write clears ok_ for good, so later puts do nothing and send() refuses the
 * frame.
 */
#include "Net/VelmoraFrame.h"

#include <climits>
#include <cstring>

#include "Net/velmora_protocal.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

VelmoraFrame::VelmoraFrame(uint16_t code, bool hallWord, int64_t fieldBytes) : code_(code) {
    // With a hall word and 8 field bytes, n is 4 + 8 = 12.
    const int64_t n = (hallWord ? 4 : 2) + fieldBytes;
    if (fieldBytes < 0 || n > INT_MAX - 4) {
        eng::log("send 0x%04X: %lld field bytes do not make a frame", code, static_cast<long long>(fieldBytes));
        return;
    }
    body_ = msgPrepare(1, 0, static_cast<int>(n));
    if (!body_) return;
    size_ = static_cast<int>(n);
    if (hallWord) {
        zqHallStatSetFlag(1);
        zqChangeHallStat();
        advance(VELMORA_PACK(body_, size_, ">HH", code, zqGetHallStat()));
    } else {
        advance(VELMORA_PACK(body_, size_, ">H", code));
    }
}

VelmoraFrame::~VelmoraFrame() {
    // body_ points 4 bytes into its allocation, so the free steps back to the start.
    if (body_) VELMORA_FREE(body_ - 4);
}

bool VelmoraFrame::advance(int n) {
    if (n < 0) ok_ = false;
    else pos_ += n;
    return ok_;
}

bool VelmoraFrame::putBytes(const void* data, int n) {
    if (!ok()) return false;
    // Comparing n with the room left avoids pos_ + n, which could overflow.
    if (n < 0 || n > size_ - pos_ || (n > 0 && !data)) {
        ok_ = false;
        return false;
    }
    if (n > 0) std::memcpy(body_ + pos_, data, static_cast<size_t>(n));
    pos_ += n;
    return true;
}

int VelmoraFrame::send() {
    if (!body_) return -1;
    if (!ok_ || pos_ != size_) {
        eng::log("send 0x%04X: frame not built", code_);
        return -1;  // the destructor frees it
    }
    char* body = body_;
    // Cleared before the hand-over, so the destructor does not free the buffer again and a second
    // send() returns -1.
    body_ = nullptr;
    msgSendPacket(1, body, 0, 0);
    return 0;
}
