#include "Util/ChunkWriter.h"

#include <algorithm>
#include <cstring>

#include "Util/Md5.h"

namespace {
// A reader takes at most this much at a time, so that room comes back to push steadily.
constexpr size_t kSlice = size_t{256} << 10;
} // namespace

template <typename Consume>
void ChunkWriter::drain(uint64_t ChunkWriter::*cursor, Consume consume) {
    for (;;) {
        size_t at, n;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            arrived_.wait(lock, [&] { return failed_ || closed_ || pushed_ > this->*cursor; });
            if (failed_ || pushed_ == this->*cursor) return;  // stopped, or closed and drained
            at = static_cast<size_t>(this->*cursor % capacity_);
            n = std::min({static_cast<size_t>(pushed_ - this->*cursor), capacity_ - at, kSlice});
        }
        bool ok = consume(ring_.get() + at, n);
        std::lock_guard<std::mutex> lock(mutex_);
        this->*cursor += n;
        if (!ok) failed_ = true;
        freed_.notify_all();
        if (!ok) {
            arrived_.notify_all();  // the other reader stops too
            return;
        }
    }
}

ChunkWriter::ChunkWriter(FILE* file, Md5& digest, size_t maxQueued)
    : file_(file), digest_(digest), capacity_(std::max<size_t>(maxQueued, 1)), ring_(new char[capacity_]) {
    writer_ = std::thread([this] {
        drain(&ChunkWriter::written_,
              [this](const char* p, size_t n) { return std::fwrite(p, 1, n, file_) == n; });
    });
    hasher_ = std::thread([this] {
        drain(&ChunkWriter::hashed_, [this](const char* p, size_t n) {
            digest_.update(p, n);
            return true;
        });
    });
}

ChunkWriter::~ChunkWriter() { finish(); }

bool ChunkWriter::push(const char* data, size_t n) {
    while (n > 0) {
        size_t at, room;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            freed_.wait(lock, [&] { return failed_ || pushed_ - std::min(written_, hashed_) < capacity_; });
            if (failed_ || closed_) return false;
            at = static_cast<size_t>(pushed_ % capacity_);
            room = std::min(capacity_ - static_cast<size_t>(pushed_ - std::min(written_, hashed_)), capacity_ - at);
        }
        // Only this thread moves pushed_, and both readers stay below it: the bytes from
        // pushed_ on are no one else's while they are copied.
        size_t k = std::min(n, room);
        std::memcpy(ring_.get() + at, data, k);
        data += k;
        n -= k;
        std::lock_guard<std::mutex> lock(mutex_);
        pushed_ += k;
        arrived_.notify_all();
    }
    return true;
}

bool ChunkWriter::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        arrived_.notify_all();
    }
    if (writer_.joinable()) writer_.join();
    if (hasher_.joinable()) hasher_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}
