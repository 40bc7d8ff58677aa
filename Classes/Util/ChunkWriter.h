#pragma once
// Writes a stream of bytes to an open file and feeds them to a digest, so that a download
// goes on receiving while its bytes are written and hashed. The bytes wait in one ring of
// maxQueued bytes; a writer thread and a hashing thread read it side by side (the digest
// alone is about as slow as a loopback transfer, so neither may wait for the other), and
// a byte's place is reused once both have passed it. push blocks while the ring is full.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

class Md5;

class ChunkWriter {
public:
    // The file and the digest are the writer's until finish() returns.
    ChunkWriter(FILE* file, Md5& digest, size_t maxQueued = size_t{8} << 20);
    ~ChunkWriter();
    ChunkWriter(const ChunkWriter&) = delete;
    ChunkWriter& operator=(const ChunkWriter&) = delete;

    // Copies the bytes in. False once a write has failed: the caller stops the stream.
    bool push(const char* data, size_t n);
    // Waits until every byte is written and hashed; true when all writes succeeded.
    bool finish();

private:
    // One reader of the ring: takes what has arrived past its cursor, in slices.
    template <typename Consume>
    void drain(uint64_t ChunkWriter::*cursor, Consume consume);

    FILE* file_;
    Md5& digest_;
    const size_t capacity_;
    std::unique_ptr<char[]> ring_;
    std::mutex mutex_;
    std::condition_variable arrived_;  // readers wait for bytes
    std::condition_variable freed_;    // push waits for room
    // Bytes counted from the start of the stream: pushed, written, hashed.
    uint64_t pushed_ = 0, written_ = 0, hashed_ = 0;
    bool closed_ = false;
    bool failed_ = false;
    std::thread writer_, hasher_;
};
