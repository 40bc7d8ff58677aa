#pragma once
// Every test must leave the tracked allocator empty: no record, no warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_support {

// Prints the allocation report (which empties the tracker) and returns its lines.
std::vector<std::string> takeAllocationReport();

// Fails the running test when the report holds more than its two heading lines.
void expectEmptyAllocationReport();

// The handler tests/main.cpp installs: a free of an address the tracker does not know
// (a double free among them) fails the running test at once.
void failOnBadFree(const char* file, int line);

// For tests that free wrongly on purpose: counts the bad frees instead of failing, while
// alive.
class BadFreesExpected {
public:
    BadFreesExpected();
    ~BadFreesExpected();
    BadFreesExpected(const BadFreesExpected&) = delete;
    BadFreesExpected& operator=(const BadFreesExpected&) = delete;
    int count() const;
};

// Runs expectEmptyAllocationReport at the end of every test; tests/main.cpp installs it
// so that it runs after the engine reset has destroyed what the test left on stage.
class AllocationReportCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { expectEmptyAllocationReport(); }
};

} // namespace test_support
