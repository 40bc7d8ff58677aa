// The map scene in the windowed backend: SDL's dummy video driver, the software renderer,
// the generated map 9002 and animations, entered through the enter-game message.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Net/velmora_msgParse.h"
#include "Scene/GameSceneUILayer.h"
#include "Util/AnimationRole.h"
#include "eng/Director.h"
#include "eng/FontTable.h"
#include "eng/Headless.h"
#include "eng/SdlBackend.h"
#include "eng/View.h"
#include "support/SdlFrame.h"
#include "support/SdlMapWorldFixture.h"
#include "support/WireBytes.h"

using namespace sdltest;
using support::EnterGameBody;
using support::WireBytes;

namespace {
using SdlMapScene = support::SdlMapWorldTest;

// Frame pixel of a map point on 9002 with the camera centred on (1500, 1000).
SDL_Point pixelOfMap(int x, int y) { return SDL_Point{x - 1020, y - 730}; }

struct Rgb {
    int r, g, b;
};
Rgb at(const eng::SdlBackend::Pixels& px, SDL_Point p) {
    uint32_t c = px.at(p.x, p.y);
    return {int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF)};
}
bool near(Rgb c, Rgb want, int tolerance = 12) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance && std::abs(c.b - want.b) <= tolerance;
}
// Pixels of the colour within the box around p.
int countAround(const eng::SdlBackend::Pixels& px, SDL_Point p, int half, Rgb want, int tolerance = 12) {
    int n = 0;
    for (int y = std::max(0, p.y - half); y < std::min(px.height, p.y + half); ++y)
        for (int x = std::max(0, p.x - half); x < std::min(px.width, p.x + half); ++x)
            n += near(at(px, {x, y}), want, tolerance);
    return n;
}
} // namespace

TEST_F(SdlMapScene, TheEnteredMapShowsItsRolesDoorAndTapMark) {
    EnterGameBody e = EnterGameBody::heroOn9002();
    e.roles = WireBytes()
                  .i32(2)
                  .raw(EnterGameBody::player(2, 1250, 1100, "xzv", "行人"))
                  .raw(EnterGameBody::player(3, 1720, 1090, "xzv", "池边"))
                  .str();
    e.npcs = WireBytes().i32(1).raw(EnterGameBody::npc(33, 1, 1300, 960, "npc_elder", 1, "长老")).str();
    e.effects = WireBytes().i32(1).raw(EnterGameBody::effect(1500, 780, "e_door")).str();
    const std::string body = e.body(0, 0);
    velmora_msgParse(0x1002, body.data(), static_cast<long>(body.size()));
    eng::headless::step();
    ASSERT_TRUE(GameScene::isSceneMapReady());
    GameSceneRoleLayer* roles = GameScene::curGameScene->getRoleLayer();
    VelmoraRole* walker = roles->getRoleById(2);
    ASSERT_NE(walker, nullptr);
    auto* path = static_cast<velmoraPointSt*>(VELMORA_MALLOC(sizeof(velmoraPointSt)));
    *path = {1400, 1100};
    walker->move(1, path);
    eng::headless::advance(0.5f);
    // The map alone: the status display over it has its own pictures.
    GameScene::curGameScene->getUILayer()->setVisible(false);
    eng::headless::touchBegan(0, {800, 450});  // the tap mark, without the walk
    eng::headless::stepFrames(3);

    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    ASSERT_EQ(px.height, 540);
    ASSERT_TRUE(backend_->saveScreenshot(shotPath("map_scene.png")));

    // The picture lies on its grid: the pond's blue, a building's dark and the checker.
    EXPECT_TRUE(near(at(px, pixelOfMap(1850, 1090)), {70, 110, 200})) << "pond";
    EXPECT_TRUE(near(at(px, pixelOfMap(1900, 1230)), {52, 44, 40})) << "building";
    const Rgb free1 = at(px, pixelOfMap(1110, 790)), free2 = at(px, pixelOfMap(1010 + 110, 790 + 100));
    EXPECT_TRUE(near(free1, {206, 198, 170}) || near(free1, {186, 178, 150})) << "free cell";
    EXPECT_FALSE(near(free1, free2, 2)) << "5-cell checker squares alternate";
    // The main role stands at the screen's centre, its title and name in white below it.
    EXPECT_GT(countAround(px, {480, 250}, 30, {60, 90, 200}), 200) << "main role's body";
    EXPECT_GT(countAround(px, {480, 300}, 40, {255, 255, 255}, 40), 20) << "title and name under the feet";
    // The walking player has moved right from (1250, 1100).
    ASSERT_GT(walker->getX(), 1250);
    EXPECT_GT(countAround(px, pixelOfMap(walker->getX(), walker->getY() - 20), 30, {200, 80, 160}), 150);
    EXPECT_EQ(walker->getBodyNode()->getCurrentAction(), "run_2");
    // The player on the pond is drawn at opacity 164 over the blue.
    const Rgb blend{(200 * 164 + 70 * 91) / 255, (80 * 164 + 110 * 91) / 255, (160 * 164 + 200 * 91) / 255};
    EXPECT_GT(countAround(px, pixelOfMap(1720, 1070), 30, blend, 14), 150) << "shaded player";
    EXPECT_EQ(countAround(px, pixelOfMap(1720, 1070), 30, {200, 80, 160}, 6), 0) << "never opaque";
    // The NPC with its task icon above the head.
    VelmoraNpcRole* npc = roles->getNpcById(33);
    ASSERT_NE(npc, nullptr);
    EXPECT_GT(countAround(px, pixelOfMap(1300, 940), 30, {150, 120, 60}, 14), 150) << "NPC";
    ASSERT_NE(npc->getChildByTag(VelmoraNpcRole::kTaskIconTag), nullptr);
    // The door glows at (1500, 780); the tap mark is yellow at the touch.
    EXPECT_GT(countAround(px, pixelOfMap(1500, 780), 45, {80, 160, 255}, 60), 300) << "door";
    EXPECT_GT(countAround(px, {800, 540 - 450}, 20, {255, 230, 0}, 30), 50) << "tap mark";
}
