// The battle screen in the windowed backend: SDL's dummy video driver, the software
// renderer and the generated pictures and animations, opened by the battle-start message.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Model/VelmoraBattleRole.h"
#include "Scene/BattleLayer.h"
#include "eng/FontTable.h"
#include "eng/SdlBackend.h"
#include "support/BattleHarness.h"
#include "support/SdlFrame.h"

using namespace sdltest;
using support::BattleScript;

namespace {
class SdlBattle : public support::BattleHarness {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = offscreenBackend();
        ASSERT_NE(backend_, nullptr);
        BattleHarness::SetUp();
    }
    void TearDown() override {
        BattleHarness::TearDown();
        backend_.reset();
    }
    void save(const std::string& name) {
        ASSERT_TRUE(backend_->saveScreenshot(::testing::TempDir() + name));
        if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            ASSERT_TRUE(backend_->saveScreenshot(std::string(dir) + "/" + name));
        }
    }
    std::unique_ptr<eng::SdlBackend> backend_;
};

struct Rgb {
    int r, g, b;
};
bool near(uint8_t r, uint8_t g, uint8_t b, Rgb want, int tolerance = 10) {
    return std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance && std::abs(b - want.b) <= tolerance;
}
// Pixels of the colour in the design box (x0, y0)-(x1, y1), y up.
int count(const eng::SdlBackend::Pixels& px, float x0, float y0, float x1, float y1, Rgb want, int tolerance = 10) {
    SDL_Point a = pixelOf({x0, y1}), b = pixelOf({x1, y0});
    int n = 0;
    for (int y = std::max(0, a.y); y < std::min(px.height, b.y); ++y)
        for (int x = std::max(0, a.x); x < std::min(px.width, b.x); ++x) {
            uint32_t c = px.at(x, y);
            n += near(uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), want, tolerance);
        }
    return n;
}
} // namespace

TEST_F(SdlBattle, TheScenarioStandsOnItsCellsWithBarsPanelRoundAndCountdown) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    eng::headless::stepFrames(3);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("battle-setup.png");

    // The fighters' bodies stand above their cells: the own side lower right.
    struct Body {
        const char* name;
        float x, y;
        Rgb colour;
    } bodies[] = {{"hero in cell 15", 836, 150, {60, 90, 200}},  {"pet in cell 10", 756, 195, {220, 150, 40}},
                  {"enemy in cell 0", 300, 384, {180, 50, 50}},  {"enemy in cell 1", 238, 346, {120, 70, 200}},
                  {"enemy pet in cell 5", 380, 339, {60, 160, 80}}, {"enemy pet in cell 6", 318, 301, {200, 80, 160}}};
    for (const Body& b : bodies) {
        EXPECT_GT(count(px, b.x - 24, b.y, b.x + 24, b.y + 70, b.colour), 150) << b.name;
        // The HP fill and the MP fill above the head (at 140 and 134 over the feet).
        EXPECT_GT(count(px, b.x - 30, b.y + 128, b.x + 30, b.y + 150, {50, 57, 85}, 4) +
                      count(px, b.x - 30, b.y + 128, b.x + 30, b.y + 150, {159, 142, 64}, 4),
                  20)
            << b.name << ": bars";
    }
    // The round "1" in red on its plate at the top centre, the countdown "30" below it.
    EXPECT_GT(count(px, 430, 470, 480, 520, {255, 0, 0}, 20), 30) << "round number";
    EXPECT_GT(count(px, 420, 390, 540, 540, {44, 51, 109}, 4), 100) << "round plate";
    EXPECT_GT(count(px, 440, 420, 520, 462, {255, 220, 5}, 20), 60) << "countdown";
    // The hero panel's buttons around 技能 at the centre, captions in pale yellow.
    EXPECT_GT(count(px, 440, 230, 520, 310, {116, 46, 145}, 4), 400) << "技能 button";
    EXPECT_GT(count(px, 355, 280, 435, 360, {116, 46, 145}, 4), 300) << "物攻 button";
    EXPECT_GT(count(px, 380, 150, 580, 400, {255, 255, 175}, 40), 200) << "captions";
}

TEST_F(SdlBattle, AfterPhysicalAttackThePresetEnemyIsMarkedAndCancelWaits) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    battle->onClickPhysicalAttack();
    eng::headless::stepFrames(2);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("battle-target.png");
    VelmoraBattleRole* foe = battle->getRoleByPos(0);
    ASSERT_TRUE(foe->isSelected());
    // The arrow above the enemy in cell 0 (300, 384), bouncing between 126 and 156 above
    // its feet; the body tinted 200/255.
    EXPECT_GT(count(px, 285, 384 + 120, 315, 540, {66, 109, 105}, 4), 100) << "arrow";
    EXPECT_GT(count(px, 276, 384, 324, 454, {141, 39, 39}, 6), 150) << "tinted body";
    EXPECT_EQ(count(px, 276, 384, 324, 454, {180, 50, 50}, 4), 0) << "no untinted body";
    // 取消 at the bottom right.
    EXPECT_GT(count(px, 860, 20, 960, 110, {116, 46, 145}, 4), 500) << "cancel button";
    EXPECT_EQ(count(px, 440, 230, 520, 310, {116, 46, 145}, 4), 0) << "the hero panel is gone";
}
