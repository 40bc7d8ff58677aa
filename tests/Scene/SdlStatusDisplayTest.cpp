// The status display, the tutorial overlay and the new-player story drawn by the windowed
// backend (SDL's dummy driver, software renderer) over the generated map 9002.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Net/velmora_chat.h"
#include "Net/velmora_msgParse.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/GuideLayer.h"
#include "eng/FontTable.h"
#include "eng/Label.h"
#include "eng/SdlBackend.h"
#include "support/MapWorldFixture.h"
#include "support/SdlFrame.h"
#include "support/StatusTree.h"

using namespace sdltest;

namespace {

class SdlStatusDisplay : public support::MapWorldTest {
protected:
    void SetUp() override {
        MapWorldTest::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = offscreenBackend();
        ASSERT_NE(backend_, nullptr);
        support::installStatusTree();
    }
    void TearDown() override {
        GuideLayer::close();
        GlobalData::setNewPlayerEnter(false);
        GlobalData::setBasicInfo(Velmora_Protocal_1_7{});
        velmora_setRootNode(nullptr);
        MapWorldTest::TearDown();
        backend_.reset();
    }
    // Entered as the server enters a role: through the enter-game message, which also makes
    // the main role stand (a role that was never told to stand has no body to draw).
    GameSceneUILayer* enter(bool newPlayer = false) {
        support::EnterGameBody e = support::EnterGameBody::heroOn9002();
        e.look = "mzv";
        const std::string body = e.body(newPlayer ? 1 : 0, 0);
        velmora_msgParse(0x1002, body.data(), static_cast<long>(body.size()));
        eng::headless::step();
        me = GlobalData::getMainRole();
        return GameScene::curGameScene ? GameScene::curGameScene->getUILayer() : nullptr;
    }
    void save(const char* name) {
        std::string dir = ::testing::TempDir();
        if (const char* shots = std::getenv("VELMORA_SHOT_DIR")) dir = std::string(shots) + "/";
        ASSERT_TRUE(backend_->saveScreenshot(dir + name));
    }
    static uint32_t rgb(const eng::SdlBackend::Pixels& px, int x, int y) { return px.at(x, y) >> 8; }

    VelmoraRole* me = nullptr;
    std::unique_ptr<eng::SdlBackend> backend_;
};

} // namespace

TEST_F(SdlStatusDisplay, TheStatusDisplayOverTheMap) {
    GameSceneUILayer* ui = enter();
    Velmora_Protocal_1_7 info{0, {50, 75, 40}, 1, {60, 30, 80}};
    ui->updateHeroAndPetInfo(&info);
    ui->setBlink(1502);
    const char* roll = "欢迎来到江湖，一路顺风！";
    velmora_addRollMsg(static_cast<short>(std::strlen(roll)), getStringCopy(roll));
    eng::headless::advance(1.2f);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("map_status.png");
    ASSERT_EQ(px.width, 960);
    // Frame rows are counted from the top: the hero HP bar's row is T - 52 + a few.
    const int hpRow = 52 - 6;
    // The hero HP fill (120 wide from x 83) is drawn to half: one colour up to x 143, the
    // map beyond.
    EXPECT_EQ(rgb(px, 83 + 15, hpRow), rgb(px, 83 + 55, hpRow));  // right of the head
    EXPECT_NE(rgb(px, 83 + 55, hpRow), rgb(px, 83 + 65, hpRow));
    // The experience bar along the bottom (900 wide from x 25) at 40 %.
    const int expRow = 540 - 6;
    EXPECT_EQ(rgb(px, 25 + 5, expRow), rgb(px, 25 + 355, expRow));
    EXPECT_NE(rgb(px, 25 + 355, expRow), rgb(px, 25 + 365, expRow));
    // The coordinates and map name have been written by the first tick.
    EXPECT_EQ(static_cast<eng::Label*>(ui->getChildByTag(GameSceneUILayer::kCoordTag))->getString(), "1500,1000");
    EXPECT_EQ(static_cast<eng::Label*>(ui->getChildByTag(GameSceneUILayer::kMapNameTag))->getString(), "mapname");
    EXPECT_NE(ui->getChildByTag(GameSceneUILayer::kRollMsgTag), nullptr);
    // The main role stands at the screen's centre in its look's colour, above its name.
    int body = 0;
    for (int y = 150; y < 290; ++y)
        for (int x = 420; x < 540; ++x) {
            const uint32_t c = rgb(px, x, y);
            body += std::abs(int(c >> 16) - 220) <= 12 && std::abs(int((c >> 8) & 0xFF) - 150) <= 12 &&
                    std::abs(int(c & 0xFF) - 40) <= 12;
        }
    EXPECT_GT(body, 200) << "main role's body";
    // The fixture's row of buttons stands along the bottom right, the blinked one starred.
    Found row = findPixels(px, [&](uint8_t r, uint8_t g, uint8_t b) {
        return ((uint32_t(r) << 16) | (uint32_t(g) << 8) | b) == rgb(px, 870, 430);
    });
    EXPECT_GT(row.count, 6 * 50 * 50);
}

TEST_F(SdlStatusDisplay, TheGuideDimsAllButAHoleOverTheHeadButton) {
    enter();
    eng::headless::advance(0.2f);
    eng::SdlBackend::Pixels before = backend_->readPixels();
    GuideLayer::show(GameSceneUILayer::kHeadId, getStringCopy("点击头像查看人物信息"), 30);
    eng::headless::stepFrames(3);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("map_guide.png");
    ASSERT_NE(GuideLayer::getInstance(), nullptr);
    // The head button's centre (45, 34 from the top) shows through; the map far away is dimmed.
    EXPECT_EQ(rgb(px, 45, 34), rgb(before, 45, 34));
    auto dimmed = [&](int x, int y) {
        const uint32_t a = rgb(before, x, y), b = rgb(px, x, y);
        return (b >> 16) < (a >> 16) || ((b >> 8) & 0xFF) < ((a >> 8) & 0xFF) || (b & 0xFF) < (a & 0xFF);
    };
    EXPECT_TRUE(dimmed(700, 300));
    EXPECT_TRUE(dimmed(300, 450));
    // The tip box opens toward the centre: below and right of the spotlight.
    EXPECT_NE(rgb(px, 45 + 32 + 30, 34 + 32 + 30), rgb(before, 45 + 32 + 30, 34 + 32 + 30));
}

TEST_F(SdlStatusDisplay, TheStoryIsBlackWithTheSecondLineAtFourSeconds) {
    enter(true);  // the first entering of a new role
    eng::headless::advance(4.0f);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("map_story.png");
    EXPECT_EQ(rgb(px, 5, 5), 0u);
    EXPECT_EQ(rgb(px, 950, 530), 0u);
    Found text = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 128 && g > 128 && b > 128; });
    EXPECT_GT(text.count, 100);
    EXPECT_TRUE(inside(text.bounds, SDL_Rect{480 - 250, 270 - 100, 500, 200}, 2));
}
