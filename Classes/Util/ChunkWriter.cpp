#include "Util/ChunkWriter.h"

#include "Util/Md5.h"

ChunkWriter::ChunkWriter(FILE* file, Md5& digest, size_t maxQueued)
    : file_(file), digest_(digest), maxQueued_(maxQueued), thread_(&ChunkWriter::run, this) {}

ChunkWriter::~ChunkWriter() { finish(); }

bool ChunkWriter::push(const char* data, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return failed_ || queued_ < maxQueued_; });
    if (failed_ || closed_) return false;
    chunks_.emplace_back(data, n);
    queued_ += n;
    changed_.notify_all();
    return true;
}

bool ChunkWriter::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

void ChunkWriter::run() {
    for (;;) {
        std::string chunk;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
            if (chunks_.empty()) return;  // closed and drained
            chunk = std::move(chunks_.front());
            chunks_.pop_front();
        }
        bool ok = std::fwrite(chunk.data(), 1, chunk.size(), file_) == chunk.size();
        if (ok) digest_.update(chunk.data(), chunk.size());
        std::lock_guard<std::mutex> lock(mutex_);
        queued_ -= chunk.size();
        if (!ok) {
            failed_ = true;
            chunks_.clear();
            queued_ = 0;
        }
        changed_.notify_all();
        if (!ok) return;
    }
}
