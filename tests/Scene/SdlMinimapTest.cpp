// The minimap window drawn by the windowed backend (SDL's dummy driver, the software
// renderer) over the generated map 9001 entered through the enter-game message: the
// shrunk picture with NPCs, place names, the own marker and a route, then the world map.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Net/velmora_msgParse.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/MinimapLayer.h"
#include "Scene/MinimapScene.h"
#include "Util/VisibleRect.h"
#include "eng/ScrollView.h"
#include "eng/SdlBackend.h"
#include "support/SdlFrame.h"
#include "support/SdlMapWorldFixture.h"
#include "support/WireBytes.h"

using namespace sdltest;
using placeholder::Rgb;
using support::EnterGameBody;
using support::WireBytes;

namespace {

// The generated map's colours (scripts/placeholders): free cells in a checker of two,
// blocked cells dark, the pond blue.
const Rgb kFreeA{206, 198, 170}, kFreeB{186, 178, 150}, kBlocked{52, 44, 40}, kShaded{70, 110, 200};
constexpr float kScale = 680.0f / 1600;

class SdlMinimap : public support::SdlMapWorldTest {
protected:
    static std::string hint(int x, int y, int r, int g, int b, const char* text) {
        return WireBytes().i32(x).i32(y).u8(r).u8(g).u8(b).str8(text).str();
    }
    // The screen point of a map point on the open minimap.
    eng::Vec2 screenOfMap(float x, float y) const {
        return MinimapLayer::getInstance()->convertToWorldSpace(eng::Vec2(x * kScale, (1200 - y) * kScale));
    }
    static bool is(Rgb c, Rgb want) { return placeholder::same(c, want, 6); }
    // The frame-pixel square of side 2 * half around a design point.
    static SDL_Rect around(eng::Vec2 p, int half) {
        const SDL_Point c = pixelOf(p);
        return SDL_Rect{c.x - half, c.y - half, 2 * half, 2 * half};
    }
};

} // namespace

TEST_F(SdlMinimap, TheWindowShowsTheShrunkMapWithMarkersPlaceNamesAndTheRouteThenTheWorldMap) {
    EnterGameBody e = EnterGameBody::heroOn9002();
    e.mapId = e.resId = 9001;
    e.x = 400;
    e.y = 600;
    e.npcs = WireBytes()
                 .i32(2)
                 .raw(EnterGameBody::npc(33, 0, 560, 600, "npc_elder", 1, "长老"))
                 .raw(EnterGameBody::npc(34, 0, 700, 380, "npc_elder", 1, "商人"))
                 .str();
    e.hints = WireBytes()
                  .i32(3)
                  .raw(hint(800, 300, 255, 255, 0, "北门"))
                  .raw(hint(400, 740, 0, 255, 255, "莲池"))
                  .raw(hint(300, 420, 255, 80, 255, "城西"))
                  .str();
    const std::string body = e.body(0, 0);
    velmora_msgParse(0x1002, body.data(), static_cast<long>(body.size()));
    eng::headless::stepFrames(2);
    ASSERT_TRUE(GameScene::isSceneMapReady());
    const eng::SdlBackend::Pixels before = backend_->readPixels();

    GameScene::curGameScene->getUILayer()->onClickMinimap(nullptr);
    eng::headless::stepFrames(2);
    MinimapScene* window = MinimapScene::getInstance();
    ASSERT_NE(window, nullptr);
    // A tap into the maze's top row, far right; the role sets off.
    eng::headless::tap(screenOfMap(1530, 650));
    eng::headless::advance(0.5f);
    VelmoraRole* me = GlobalData::getMainRole();
    ASSERT_TRUE(me->isMoving());
    const eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_TRUE(backend_->saveScreenshot(shotPath("minimap.png")));
    ASSERT_EQ(px.width, 960);
    const eng::Vec2 k = VisibleRect::center();

    // Outside the frame the map is dimmed to about half.
    const Rgb was = colourAt(before, {20, 20}), now = colourAt(px, {20, 20});
    EXPECT_NEAR(now.r, was.r / 2, 3);
    EXPECT_NEAR(now.g, was.g / 2, 3);
    EXPECT_NEAR(now.b, was.b / 2, 3);
    // The frame between its edge and the view; the title bar; the red title with the map name.
    EXPECT_GT(pixelsOfColour(px, around({k.x - 345, k.y}, 2), placeholder::fillOf("gui/frame_1.png")).count, 4);
    EXPECT_GT(pixelsOfColour(px, around({k.x - 300, k.y + 210}, 4), placeholder::fillOf("gui/title_blue.png")).count, 20);
    Found title = pixelsOfColour(px, around({k.x, k.y + 210}, 60), Rgb{255, 0, 0}, 40);
    EXPECT_GT(title.count, 60);
    // The three buttons along the bottom and the close button on the title bar.
    const Rgb button = placeholder::fillOf("gui/nbtn_blue.png");
    EXPECT_GT(pixelsOfColour(px, around({k.x + 262 - 50, k.y - 205}, 4), button).count, 40) << "fly home";
    EXPECT_GT(pixelsOfColour(px, around({k.x - 250 - 50, k.y - 205}, 4), button).count, 40) << "world map";
    EXPECT_GT(pixelsOfColour(px, around({k.x + 330, k.y + 210}, 4), placeholder::fillOf("gui/btn_close.png")).count, 40);
    const Rgb white{255, 255, 255}, caption{252, 213, 98};  // the button style's colour
    EXPECT_GT(pixelsOfColour(px, around({k.x + 262, k.y - 205}, 30), caption, 40).count, 20) << "飞回师门";
    EXPECT_GT(pixelsOfColour(px, around({k.x - 250, k.y - 205}, 30), caption, 40).count, 20) << "世界地图";

    // The shrunk picture on its grid: a building dark, the pond blue, the checker.
    EXPECT_TRUE(is(colourAt(px, screenOfMap(240, 280)), kBlocked)) << "building";
    EXPECT_TRUE(is(colourAt(px, screenOfMap(480, 790)), kShaded)) << "pond";
    const Rgb free = colourAt(px, screenOfMap(300, 950));
    EXPECT_TRUE(is(free, kFreeA) || is(free, kFreeB)) << "checker";
    // NPC markers with their names to the right.
    const Rgb npc = placeholder::fillOf("gui/minimap_npc.png");
    for (eng::Vec2 at : {eng::Vec2(560, 600), eng::Vec2(700, 380)}) {
        const eng::Vec2 p = screenOfMap(at.x, at.y);
        EXPECT_GE(pixelsOfColour(px, around(p, 4), npc, 8).count, 4) << at.x;
        EXPECT_GT(pixelsOfColour(px, SDL_Rect{pixelOf(p).x + 10, pixelOf(p).y - 8, 30, 16}, white, 60).count, 8) << at.x;
    }
    // Place names in their colours.
    struct Place {
        float x, y;
        Rgb colour;
    } places[] = {{800, 300, {255, 255, 0}}, {400, 740, {0, 255, 255}}, {300, 420, {255, 80, 255}}};
    for (const Place& p : places)
        EXPECT_GT(pixelsOfColour(px, around(screenOfMap(p.x, p.y), 20), p.colour, 40).count, 15) << p.x;
    // The own marker on the role, the red route leaving it.
    const eng::Vec2 mine = screenOfMap(static_cast<float>(me->getX()), static_cast<float>(me->getY()));
    EXPECT_GT(pixelsOfColour(px, around(mine, 5), placeholder::fillOf("gui/minimap_female.png"), 8).count, 30);
    auto routeRed = [](uint8_t r, uint8_t g, uint8_t b) { return r > 120 && r - g > 90 && r - b > 60; };
    const SDL_Rect view{pixelOf({k.x - 340, k.y + 180}).x, pixelOf({k.x - 340, k.y + 180}).y, 680, 360};
    Found route = findPixels(px, routeRed);
    EXPECT_GT(route.count, 600);
    EXPECT_TRUE(inside(route.bounds, SDL_Rect{view.x, view.y - 40, view.w, view.h + 40}))
        << "clipped to the view (the title's red above it)";
    const int nearMarker = findPixelsIn(px, around(mine, 12), routeRed).count;
    EXPECT_GT(nearMarker, 10) << "the route starts at the own marker";

    // The world map: its picture in the view and the minimap button in place of the world-map one.
    eng::headless::tap({k.x - 250, k.y - 205});
    eng::headless::stepFrames(2);
    const eng::SdlBackend::Pixels world = backend_->readPixels();
    ASSERT_TRUE(backend_->saveScreenshot(shotPath("world_map.png")));
    ASSERT_TRUE(window->getWorldView()->isVisible());
    const Rgb worldFill = placeholder::fillOf("gameui/worldmap.jpg");
    EXPECT_GT(pixelsOfColour(world, around(k, 100), worldFill).count, 200 * 200 - 10);
    EXPECT_EQ(pixelsOfColour(world, around(screenOfMap(240, 280), 4), kBlocked, 6).count, 0) << "no minimap";
    const int red = findPixelsIn(world, view, routeRed).count;
    EXPECT_EQ(red, 0) << "no route";
    EXPECT_GT(pixelsOfColour(world, around({k.x - 250 - 50, k.y - 205}, 4), button).count, 40);
    EXPECT_GT(pixelsOfColour(world, around({k.x - 250, k.y - 205}, 30), caption, 40).count, 15) << "小地图";
}
