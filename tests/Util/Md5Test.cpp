// md5 against the test suite of its definition (RFC 1321), fed whole and in pieces.
#include <gtest/gtest.h>

#include <string>

#include "Util/Md5.h"
#include "eng/TempRoots.h"

// The inputs also cover the 64-byte block limits: the 62-character text leaves no room for the
// padding in its first block, and the 80-character one fills more than a block.
TEST(Md5, TheReferenceVectors) {
    struct Case {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Md5::of(c.input), c.digest);
        // The same digest when the bytes arrive a few at a time, as a download gives them.
        Md5 m;
        std::string s = c.input;
        // Slices of 3 do not line up with 64-byte blocks: in the longest input the slice at offset
        // 63 spans two blocks, so update() has to carry a partial block over. The min keeps the
        // last slice, 2 bytes at offset 78, inside the text. The empty input makes no update()
        // call at all.
        for (size_t i = 0; i < s.size(); i += 3) m.update(s.data() + i, std::min<size_t>(3, s.size() - i));
        EXPECT_EQ(m.hexDigest(), c.digest);
    }
}

TEST(Md5, AFileAndTheFormOfADigest) {
    eng::TempRoots roots;
    std::string path = roots.writeFile("f.bin", "abc");
    EXPECT_EQ(Md5::ofFile(path), "900150983cd24fb0d6963f7d28e17f72");
    // An unreadable file gives an empty digest, and same() refuses two empty strings, so a missing
    // file cannot match a missing expectation.
    EXPECT_EQ(Md5::ofFile(roots.root() + "missing"), "");
    struct Case {
        const char* a;
        const char* b;
        // A digest has 32 hex digits in either case, and same() ignores case. Equal texts that are
        // no digests, with 31 characters or a "g", do not count as the same.
        bool hex, same;
    } cases[] = {
        {"900150983cd24fb0d6963f7d28e17f72", "900150983CD24FB0D6963F7D28E17F72", true, true},
        {"900150983cd24fb0d6963f7d28e17f72", "900150983cd24fb0d6963f7d28e17f73", true, false},
        {"900150983cd24fb0d6963f7d28e17f7", "900150983cd24fb0d6963f7d28e17f7", false, false},
        {"900150983cd24fb0d6963f7d28e17f7g", "900150983cd24fb0d6963f7d28e17f7g", false, false},
        {"", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(Md5::isHexDigest(c.a), c.hex);
        EXPECT_EQ(Md5::same(c.a, c.b), c.same);
    }
}
