// The download's writer thread: bytes reach the file and the digest in order, and a
// failed write stops the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Util/ChunkWriter.h"
#include "Util/Md5.h"
#include "eng/TempRoots.h"

// Pushes chunks through rings smaller and larger than the data, then compares both the file and
// the digest with a plain copy of all bytes. In the last case 300 chunks of 16384 bytes are about
// 4.9 million, which fits its ring without wrapping.
TEST(ChunkWriter, ChunksReachTheFileAndTheDigestInOrder) {
    struct Case {
        const char* name;
        size_t ring;
        size_t chunks;
        size_t smallest, spread;  // chunk sizes: smallest + i % spread
    } cases[] = {
        {"a small ring: push waits for both readers, and the bytes wrap round", 1024, 200, 37, 50},
        {"chunks larger than the ring go in pieces", 100, 40, 150, 300},
        {"a ring of one byte", 1, 30, 1, 20},
        {"the download's ring, chunks as the transfer hands them over", size_t{8} << 20, 300, 16384, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::TempRoots roots;
        std::string path = roots.root() + "out.bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        Md5 digest;
        std::string all;
        {
            // The inner scope ends the writer before the file is closed and the digest is read.
            ChunkWriter w(f, digest, c.ring);
            for (size_t i = 0; i < c.chunks; ++i) {
                std::string chunk(c.smallest + i % c.spread, '\0');
                // Each byte depends on its stream offset and chunk number, so lost or swapped
                // pieces show up.
                for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = static_cast<char>((all.size() + k) * 31 + i);
                all += chunk;
                ASSERT_TRUE(w.push(chunk.data(), chunk.size()));
            }
            EXPECT_TRUE(w.finish());
        }
        ASSERT_EQ(std::fclose(f), 0);
        EXPECT_EQ(digest.hexDigest(), Md5::of(all));
        // Compares inside EXPECT_TRUE so that a failure does not print megabytes.
        EXPECT_TRUE(roots.readFile("out.bin") == all);
    }
}

// On Linux /dev/full opens normally but fails writes as if the disk were full. The loop stops at
// the first refused push, and finish must report the failure as well.
TEST(ChunkWriter, AFailedWriteStopsTheStream) {
    FILE* f = std::fopen("/dev/full", "wb");
    if (!f) GTEST_SKIP() << "no /dev/full";
    Md5 digest;
    std::string chunk(64 * 1024, 'x');  // beyond the stdio buffer: every write reaches the device
    bool refused = false;
    {
        ChunkWriter w(f, digest);
        for (int i = 0; i < 100 && !refused; ++i) refused = !w.push(chunk.data(), chunk.size());
        EXPECT_FALSE(w.finish());
    }
    std::fclose(f);
}
