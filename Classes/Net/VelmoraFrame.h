#pragma once
// One outgoing frame: N, code and (on hall-word messages) the hall word are written when it is
// made, the fields through the typed codec after them. Every sender builds its frame here,
// the table's rows (VelmoraMessage.h) as well as the senders that compute their fields.
//
//   VelmoraFrame f(0x1023, false, 4 + 4 * count);   // code, hall word or not, field bytes
//   f.put<">i">(count);
//   for (...) f.put<">i">(values[i]);
//   return f.send();                                 // 0 sent, -1 nothing sent
//
// A frame that could not be allocated, or whose puts did not fill it exactly, sends nothing.
#include <cstdint>

#include "Util/VelmoraFormat.h"

class VelmoraFrame {
public:
    VelmoraFrame(uint16_t code, bool hallWord, int64_t fieldBytes);
    ~VelmoraFrame();
    VelmoraFrame(const VelmoraFrame&) = delete;
    VelmoraFrame& operator=(const VelmoraFrame&) = delete;

    bool ok() const { return body_ != nullptr && ok_; }

    // The typed codec at the cursor; false (and the frame is spoilt) when it fails or would
    // pass the frame's end.
    template <velmora::FixedFormat F, class... A>
    bool put(const A&... args) {
        if (!ok()) return false;
        const int n = velmora::pack<F>(body_ + pos_, size_ - pos_, args...);
        return advance(n);
    }
    // n bytes as they are.
    bool putBytes(const void* data, int n);
    // Hands the frame to the connection and frees it: 0, or -1 (nothing sent) when the frame
    // is not exactly full.
    int send();

    uint16_t code() const { return code_; }

private:
    bool advance(int n);

    uint16_t code_;
    char* body_ = nullptr;
    int size_ = 0;
    int pos_ = 0;
    bool ok_ = true;
};
