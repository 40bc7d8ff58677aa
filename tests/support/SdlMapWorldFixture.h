#pragma once
// The map world drawn by the windowed backend: the generated maps and animations, SDL's
// dummy driver with the software renderer, and where screenshots go ($VELMORA_SHOT_DIR,
// else the test temp directory). Only for tests built with SDL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "eng/FontTable.h"
#include "eng/SdlBackend.h"
#include "support/MapWorldFixture.h"
#include "support/SdlFrame.h"

namespace support {

class SdlMapWorldTest : public MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = sdltest::offscreenBackend();
        ASSERT_NE(backend_, nullptr);
    }
    void TearDown() override {
        MapWorldTest::TearDown();
        backend_.reset();
    }
    static std::string shotPath(const char* name) {
        std::string dir = ::testing::TempDir();
        if (const char* shots = std::getenv("VELMORA_SHOT_DIR")) dir = std::string(shots) + "/";
        return dir + name;
    }
    std::unique_ptr<eng::SdlBackend> backend_;
};

} // namespace support
