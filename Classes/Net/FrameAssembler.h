#pragma once
// Cuts a received byte stream into frames: a signed 32-bit big-endian length N, then
// N bytes (message code and body). Owned by the receive thread of one connection.
#include <cstdint>
#include <functional>

class FrameAssembler {
public:
    static constexpr int kCapacity = 512000;

    enum class Result { Ok, BadLength };

    // Receives each complete frame without its length prefix; the bytes are valid
    // only during the call.
    using Sink = std::function<void(const char* frame, int len)>;

    // buffer holds `capacity` bytes and stays the caller's.
    FrameAssembler(char* buffer, int capacity = kCapacity) : buf_(buffer), cap_(capacity) {}

    // Appends one received chunk and delivers every frame it completes, in order.
    // A frame that can never fit the buffer is thrown away as it arrives; a negative
    // length is a protocol error after which the stream cannot be trusted.
    Result feed(const char* chunk, int n, const Sink& sink);

    int buffered() const { return len_; }
    int64_t pendingSkip() const { return skip_; }
    void reset() { len_ = 0; skip_ = 0; }

private:
    Result cut(const Sink& sink);

    char* buf_;
    int cap_;
    int len_ = 0;
    int64_t skip_ = 0;  // bytes of an abandoned oversized frame still to come
};
