// The engine log: whole lines, non-fatal assertions, and calls from any thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"

using namespace eng;

struct LineCase {
    const char* name;
    std::string text;      // logged as the argument of "%s"
    std::string expected;  // the captured line
};

TEST(Log, LinesArriveWholeUpToSixteenKiBWithoutTheirLineEnd) {
    const std::vector<LineCase> cases = {
        {"a 16 KiB line", std::string(16 * 1024, 'x'), std::string(16 * 1024, 'x')},
        {"a trailing line feed is dropped", "abc\r\n", "abc"},
        {"a format character in the argument stays text", "%s%n%d", "%s%n%d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        log("%s", c.text.c_str());
        ASSERT_EQ(capture.lines().size(), 1u);
        const std::string line = capture.lines()[0];
        EXPECT_EQ(line.size(), c.expected.size());
        EXPECT_TRUE(line == c.expected);
    }
}

TEST(Log, FailedAssertionLogsAndCountsAndGoesOn) {
    LogCapture capture;
    ENG_ASSERT(1 + 1 == 3, "sums");
    ENG_ASSERT(true, "never logged");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"assertion failed: sums"});
    EXPECT_EQ(capture.assertions(), 1);
}

TEST(OffThread, LogAndPostFromOtherThreadsWhileFramesRunLoseNothingAndKeepEachThreadsOrder) {
    constexpr int kThreads = 4, kEach = 200;
    LogCapture capture;
    std::vector<std::vector<int>> ran(kThreads);
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &ran, &done] {
            for (int i = 0; i < kEach; ++i) {
                log("thread %d line %d", t, i);
                Director::getInstance()->post([t, i, &ran] { ran[t].push_back(i); });
            }
            ++done;
        });
    while (done.load() < kThreads) {
        headless::step();
        (void)capture.count("line");
    }
    for (auto& th : threads) th.join();
    headless::step();
    EXPECT_EQ(capture.count("line"), static_cast<size_t>(kThreads * kEach));
    std::vector<int> inOrder(kEach);
    for (int i = 0; i < kEach; ++i) inOrder[i] = i;
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(ran[t], inOrder) << "thread " << t;
}

// The default output writes on a thread of its own and in blocks: every line still reaches
// stderr, whole and in order, by the time the process exits, from any thread. Each case
// runs in a fresh process whose stderr the test reads.
namespace {
[[noreturn]] void logThenExit(int threads, int perThread) {
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
        ts.emplace_back([t, perThread] {
            for (int i = 0; i < perThread; ++i) log("thread %d line %d", t, i);
        });
    for (auto& t : ts) t.join();
    log("last line");
    std::exit(0);
}
} // namespace

TEST(LogOutputDeathTest, EveryLineReachesStderrInOrderByExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(logThenExit(1, 20000), ::testing::ExitedWithCode(0),
                "^thread 0 line 0\nthread 0 line 1\n.*thread 0 line 19999\nlast line\n$");
    EXPECT_EXIT(logThenExit(4, 5000), ::testing::ExitedWithCode(0), "thread 3 line 4999\n.*last line\n$");
}
