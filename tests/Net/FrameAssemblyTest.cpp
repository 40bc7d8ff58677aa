/*
 * Cuts byte streams into reads, feeds them to a FrameAssembler and compares the frames it hands on
 * with the expected ones. cases() builds the streams, feedAll() plays one through a new assembler
 * and the parameterised test compares frames and result, while a separate test looks at the skip
 * counter and the log. On the wire a frame is a 32-bit length N, high byte first, followed by N
 * bytes of code and body. It is kept when N + 4 fits the 512000-byte buffer and skipped when it
 * does not.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/FrameAssembler.h"
#include "eng/Log.h"
#include "support/LoopbackPeer.h"

namespace {
using Frames = std::vector<std::string>;

// Writes a bare length prefix, so a stream can claim a size that its bytes do not back up.
std::string rawLength(int32_t n) {
    auto u = static_cast<uint32_t>(n);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
// A frame as the assembler hands it on: code and body.
std::string body(uint16_t code, const std::string& rest) { return LoopbackPeer::frame(code, rest).substr(4); }
// The last slice may be shorter than n, and an empty string gives no slices.
std::vector<std::string> slices(const std::string& s, size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); i += n) out.push_back(s.substr(i, n));
    return out;
}

struct Fed {
    Frames frames;
    FrameAssembler::Result result = FrameAssembler::Result::Ok;
    int64_t pendingSkip = 0;
};

Fed feedAll(const std::vector<std::string>& chunks) {
    // The assembler works in memory it does not own; the buffer is declared first so that it
    // outlives it.
    std::vector<char> buffer(FrameAssembler::kCapacity);
    FrameAssembler a(buffer.data());
    Fed fed;
    for (const std::string& c : chunks) {
        // The callback copies each frame by its length, so zero bytes are kept and the copy
        // remains usable after feed() returns.
        fed.result = a.feed(c.data(), static_cast<int>(c.size()),
                            [&](const char* f, int len) { fed.frames.emplace_back(f, static_cast<size_t>(len)); });
        // After an error the rest of the stream is not fed, so result holds the error and frames
        // what came before it.
        if (fed.result != FrameAssembler::Result::Ok) break;
    }
    fed.pendingSkip = a.pendingSkip();
    return fed;
}

struct Case {
    const char* name;
    std::vector<std::string> chunks;
    Frames expected;
    FrameAssembler::Result result = FrameAssembler::Result::Ok;
};

// A is 9 bytes long (N = 5) and B 46 (N = 42).
const std::string A = LoopbackPeer::frame(0x1003, "abc");
const std::string B = LoopbackPeer::frame(0x1105, std::string(40, 'b'));
const std::string big(600000, 'x');
const std::string nearFull(512000 - 4 - 2, 'n');  // N + 4 == capacity
const std::string overFull(512000 - 4 - 1, 'o');  // N + 4 == capacity + 1

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"TwoFramesInOneChunk", {A + B}, {body(0x1003, "abc"), body(0x1105, std::string(40, 'b'))}});
    c.push_back({"OneFrameAByteAtATime", slices(A, 1), {body(0x1003, "abc")}});
    // Both prefixes are cut: the first read holds two bytes of A's length, and the second ends
    // three bytes into B's.
    c.push_back({"LengthSplitInsideThePrefix", {A.substr(0, 2), A.substr(2) + B.substr(0, 3), B.substr(3)},
                 {body(0x1003, "abc"), body(0x1105, std::string(40, 'b'))}});
    c.push_back({"LengthZeroIsConsumedAndNotDelivered", {rawLength(0) + A}, {body(0x1003, "abc")}});
    {
        // The oversized frame takes 600006 bytes, so the last of the 586 slices holds its final
        // 966 bytes and then the 9 of A. Skipping one byte too many or too few would lose A.
        auto s = slices(LoopbackPeer::frame(0x1201, big) + A, 1024);
        c.push_back({"OversizedFrameSkippedAcrossReadsThenNextDelivered", s, {body(0x1003, "abc")}});
    }
    {
        // The oversized frame starts behind a whole one in the same read: what is left to
        // skip counts from its own header, not from the start of the read.
        std::string s = A + LoopbackPeer::frame(0x1201, big) + B;
        auto parts = slices(s.substr(1024), 1024);
        // The first read holds all 9 bytes of A and 1015 of the oversized frame, which leaves
        // 598991 to skip.
        parts.insert(parts.begin(), s.substr(0, 1024));
        c.push_back({"OversizedFrameBehindAWholeOneSkipsExactlyItself", parts,
                     {body(0x1003, "abc"), body(0x1105, std::string(40, 'b'))}});
    }
    c.push_back({"FrameFillingTheWholeBufferIsDelivered", slices(LoopbackPeer::frame(0x1059, nearFull) + A, 1024),
                 {body(0x1059, nearFull), body(0x1003, "abc")}});
    c.push_back({"FrameOneByteTooLargeIsSkipped", slices(LoopbackPeer::frame(0x1059, overFull) + A, 1024),
                 {body(0x1003, "abc")}});
    // A and B are swallowed as part of the claimed length; the result stays Ok because the length
    // itself is positive.
    c.push_back({"LengthNearTopOfRangeNeverCompletes", {rawLength(0x7FFFFFF0) + A + B}, {}});
    c.push_back({"NegativeLengthIsAProtocolError", {A + rawLength(-1) + B}, {body(0x1003, "abc")},
                 FrameAssembler::Result::BadLength});
    // -1 moves the cut three bytes on, onto a length that may not be negative: alone in the
    // stream it must still be refused, not left waiting for more bytes.
    c.push_back({"MinusOneLengthAloneIsAProtocolError", {rawLength(-1)}, {}, FrameAssembler::Result::BadLength});
    c.push_back({"MostNegativeLengthIsAProtocolError", {rawLength(INT32_MIN) + "zz"}, {}, FrameAssembler::Result::BadLength});
    {
        // The head frame fits, but the read that completes it overflows the buffer:
        // nothing may be lost.
        std::string head = LoopbackPeer::frame(0x1402, std::string(511990 - 6, 'h'));
        c.push_back({"ReadOverflowingTheBufferLosesNoFrame", {head.substr(0, 511500), head.substr(511500) + B + A},
                     {body(0x1402, std::string(511990 - 6, 'h')), body(0x1105, std::string(40, 'b')), body(0x1003, "abc")}});
    }
    return c;
}

class FrameAssembly : public ::testing::TestWithParam<Case> {
protected:
    eng::LogCapture log;
};
} // namespace

TEST_P(FrameAssembly, DeliversTheFramesOfTheStream) {
    const Case& c = GetParam();
    Fed fed = feedAll(c.chunks);
    EXPECT_EQ(fed.result, c.result);
    ASSERT_EQ(fed.frames.size(), c.expected.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing frames of half a megabyte.
    for (size_t i = 0; i < fed.frames.size(); ++i) EXPECT_TRUE(fed.frames[i] == c.expected[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Chunks, FrameAssembly, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(FrameAssemblySkip, OversizedFrameLogsOnceAndKeepsTheRestOfItsLengthToSkip) {
    eng::LogCapture log;
    Fed fed = feedAll({rawLength(0x7FFFFFF0) + std::string(1020, 'z')});
    EXPECT_TRUE(fed.frames.empty());
    // The single read is 4 + 1020 = 1024 bytes, all belonging to the oversized frame, so
    // 2147483636 - 1024 = 2147482612 bytes are left.
    EXPECT_EQ(fed.pendingSkip, int64_t{0x7FFFFFF0} + 4 - 1024);
    EXPECT_EQ(log.count("single protocal length > 512000, drop the protocal"), 1u);
}
