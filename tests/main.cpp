// Test main: every test starts from a fresh engine and must leave nothing alive.
#include <gtest/gtest.h>

#include "eng/Director.h"

namespace {
class EngineReset : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { eng::Director::getInstance()->reset(); }
};
} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineReset);
    return RUN_ALL_TESTS();
}
