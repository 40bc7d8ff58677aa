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

namespace {
using support::BattleRound;
using support::RoundState;

// A round result played from now, with its actions.
void playRound(BattleLayer* battle, const BattleRound& r) {
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    const std::string body = r.body();
    velmora_msgParse(0x1206, body.data(), static_cast<long>(body.size()));
}
} // namespace

TEST_F(SdlBattle, APhysicalAttackStrikesBesideItsTargetWithTheHitAndTheNumber) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    BattleRound r;
    r.actions = {{15, "", 1, "", {{0, 1}}, {RoundState::change(0, 0, 60, 50)}}};
    playRound(battle, r);
    eng::headless::stepFrames(66);  // 1.1 s: the strike (1.2 s from 0.3 s) is still on
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("battle-attack.png");
    // The hero (blue) stands 100 px right of enemy 0's cell (300, 384), on the grid's slope.
    EXPECT_GT(count(px, 376, 327, 424, 400, {60, 90, 200}, 30) + count(px, 376, 327, 424, 400, {120, 150, 255}, 30), 150)
        << "the attacker beside its target";
    EXPECT_LT(count(px, 812, 150, 860, 220, {60, 90, 200}, 30), 20) << "not on its own cell";
    // The target's hurt body tinted (255, 128, 128): its red halves the green and blue.
    EXPECT_GT(count(px, 276, 384, 324, 454, {230, 30, 30}, 12), 100) << "the tinted target";
    EXPECT_EQ(count(px, 276, 384, 324, 454, {230, 60, 60}, 6), 0) << "no untinted hurt frame";
    // The hit effect on its feet, and the red number 100 px above the cell.
    EXPECT_GT(count(px, 270, 350, 330, 420, {240, 240, 240}, 20), 100) << "a_physical";
    EXPECT_GT(count(px, 260, 460, 340, 510, {255, 0, 0}, 30), 40) << "-40 in red";
}

TEST_F(SdlBattle, ASkillShowsItsBannerAndTheSingleEffects) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    BattleRound r;
    r.actions = {{15, "", 51, "jnmz_51.png", {{0, 1}, {1, 1}, {5, 1}}, {}}};
    playRound(battle, r);
    eng::headless::stepFrames(15);  // the banner at its size, the effects on
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("battle-skill.png");
    // The banner plate (100 x 30) with the name picture (84 x 26) centred at (709, 277):
    // the name's flat colour fills most of the plate, and is gone with the banner.
    const uint32_t name = px.at(pixelOf({709, 277}).x, pixelOf({709, 277}).y);
    const Rgb nameColour{int(uint8_t(name >> 24)), int(uint8_t(name >> 16)), int(uint8_t(name >> 8))};
    EXPECT_GT(count(px, 659, 262, 759, 292, nameColour, 2), 1500) << "the banner";
    for (auto [x, y] : {std::pair{300.f, 384.f}, {238.f, 346.f}, {380.f, 339.f}})
        EXPECT_GT(count(px, x - 40, y - 40, x + 40, y + 40, {250, 240, 80}, 20), 200) << "thunder on " << x;
    eng::headless::stepFrames(120);
    EXPECT_LT(count(backend_->readPixels(), 659, 262, 759, 292, nameColour, 2), 200) << "the banner has gone";
}

TEST_F(SdlBattle, AReplayedRoundShowsManualAndTheNewBarsWithoutAPanel) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    battle->curActionType = BattleLayer::PK_ACTION_PHYSICAL_ATTACK;
    battle->manActionTargetPos = 0;
    battle->uploadManOptionAndShowPetOption();
    battle->onClickPetDefend();
    BattleRound empty;
    playRound(battle, empty);
    battle->onClickAuto();
    eng::headless::step();
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WAIT_RESULT) << "replayed";
    BattleRound r;
    r.pre = {RoundState::change(0, 0, 20, 5), RoundState::change(1, 0, 30, 50)};
    r.actions = {{15, "", 1, "", {{0, 1}}, {}}};
    r.round = battle->curRound;
    playRound(battle, r);
    eng::headless::stepFrames(10);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("battle-auto.png");
    EXPECT_GT(count(px, 860, 20, 960, 110, {116, 46, 145}, 4), 500) << "手动 at the bottom right";
    EXPECT_EQ(count(px, 440, 230, 520, 310, {116, 46, 145}, 4), 0) << "no command panel";
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr);
    // Enemy 0's HP bar is a fifth full now: its fill stops well short of the bar's end.
    EXPECT_EQ(count(px, 273 + 20, 524, 273 + 54, 532, {50, 57, 85}, 4), 0) << "the HP fill shrank";
}
