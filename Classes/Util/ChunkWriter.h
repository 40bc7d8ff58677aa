#pragma once
// Writes a stream of byte chunks to an open file and feeds them to a digest, on a thread
// of its own, so that a download goes on receiving while its bytes are written and
// hashed. At most maxQueued bytes wait; push blocks beyond that.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class Md5;

class ChunkWriter {
public:
    // The file and the digest are the writer's until finish() returns.
    ChunkWriter(FILE* file, Md5& digest, size_t maxQueued = size_t{8} << 20);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // False once a write has failed: the caller stops the stream.
    bool push(const char* data, size_t n);
    // Waits until every queued chunk is written; true when all writes succeeded.
    bool finish();

private:
    void run();

    FILE* file_;
    Md5& digest_;
    const size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    size_t queued_ = 0;
    bool closed_ = false;
    bool failed_ = false;
    std::thread thread_;
};
