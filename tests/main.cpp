// Test main: every test starts from a fresh engine and must leave nothing alive,
// tracked allocations included.
#include <gtest/gtest.h>

#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Thread.h"
#include "support/AllocationReport.h"

namespace {
class EngineReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { eng::Director::getInstance()->reset(); }
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    eng::markMainThread();
    velmora_setBadFreeHandler(&test_support::failOnBadFree);
    // End-of-test listeners run last-added first: the engine reset, then the allocation check.
    ::testing::UnitTest::GetInstance()->listeners().Append(new test_support::AllocationReportCheck);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineReset);
    return RUN_ALL_TESTS();
}
