// The status display, the tutorial overlay and the new-player story drawn by the windowed
// backend (SDL's dummy driver, software renderer) over the generated map 9002.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "Net/velmora_chat.h"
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
    GameSceneUILayer* enter() {
        me = role(1, 1500, 1000, "mzv", "云游侠");
        me->isMainRole = 1;
        me->mapId = 9002;
        GlobalData::setMainRole(me);
        enterMap(9002, 9002);
        me->initRoleInMap();
        scene->getRoleLayer()->setMe(me);
        scene->getMapLayer()->setViewPos(1500, 1000);
        return scene->getUILayer();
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
    EXPECT_EQ(static_cast<eng::Label*>(ui->getChildByTag(GameSceneUILayer::kMapNameTag))->getString(), "test map");
    EXPECT_NE(ui->getChildByTag(GameSceneUILayer::kRollMsgTag), nullptr);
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
    GlobalData::setNewPlayerEnter(true);
    enter();
    eng::headless::advance(4.0f);
    eng::SdlBackend::Pixels px = backend_->readPixels();
    save("map_story.png");
    EXPECT_EQ(rgb(px, 5, 5), 0u);
    EXPECT_EQ(rgb(px, 950, 530), 0u);
    Found text = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 128 && g > 128 && b > 128; });
    EXPECT_GT(text.count, 100);
    EXPECT_TRUE(inside(text.bounds, SDL_Rect{480 - 250, 270 - 100, 500, 200}, 2));
}
