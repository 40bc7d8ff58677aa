// The download's writer thread: bytes reach the file and the digest in order, and a
// failed write stops the stream.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Util/ChunkWriter.h"
#include "Util/Md5.h"
#include "eng/TempRoots.h"

TEST(ChunkWriter, ChunksReachTheFileAndTheDigestInOrder) {
    eng::TempRoots roots;
    std::string path = roots.root() + "out.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    Md5 digest;
    std::string all;
    {
        ChunkWriter w(f, digest, 1024);  // a small queue: push waits for the writer
        for (int i = 0; i < 200; ++i) {
            std::string chunk(static_cast<size_t>(37 + i % 50), static_cast<char>('a' + i % 26));
            all += chunk;
            ASSERT_TRUE(w.push(chunk.data(), chunk.size()));
        }
        EXPECT_TRUE(w.finish());
    }
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(digest.hexDigest(), Md5::of(all));
    EXPECT_TRUE(roots.readFile("out.bin") == all);
}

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
