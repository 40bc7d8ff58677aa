// The server list, the role list and role creation drawn by the windowed backend (SDL's
// dummy driver, the software renderer) with the build's placeholder pictures and looks.
// Each placeholder is a flat fill whose colour comes from its name, so a pixel at a place
// the screen's layout names tells which picture lies there.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "RoleScreensFixture.h"
#include "Net/velmora_msgParse.h"
#include "Scene/RoleCreateLayer.h"
#include "Scene/ServerListSceneLayer.h"
#include "eng/EditBox.h"
#include "eng/FontTable.h"
#include "eng/SdlBackend.h"
#include "support/SdlFrame.h"

using namespace sdltest;
using placeholder::Rgb;
using placeholder::fillOf;
using placeholder::same;
using placeholder::show;

namespace {
constexpr float cx = 480, cy = 270;

// Frame pixels of a design-space box given by its lower-left corner and size.
SDL_Rect boxOf(eng::Vec2 lowerLeft, eng::Size size) {
    SDL_Point a = pixelOf({lowerLeft.x, lowerLeft.y + size.height});
    SDL_Point b = pixelOf({lowerLeft.x + size.width, lowerLeft.y});
    return SDL_Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}
SDL_Rect boxAround(eng::Vec2 centre, float w, float h) { return boxOf({centre.x - w / 2, centre.y - h / 2}, {w, h}); }

Found within(const eng::SdlBackend::Pixels& px, const SDL_Rect& box, Rgb want, int slack = 2) {
    return pixelsOfColour(px, box, want, slack);
}

// Text drawn over a flat fill: the pixels of the box that are not the fill (nor its border).
int textPixels(const eng::SdlBackend::Pixels& px, const SDL_Rect& box, Rgb fill) {
    return box.w * box.h - within(px, box, fill, 6).count;
}

// Pixels of a text colour within a box.
int pixelsLike(const eng::SdlBackend::Pixels& px, const SDL_Rect& box, bool (*like)(Rgb)) {
    return findPixelsIn(px, box, [&](uint8_t r, uint8_t g, uint8_t b) { return like({r, g, b}); }).count;
}
bool whiteText(Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }
bool greenText(Rgb c) { return c.g > 170 && c.r < 90 && c.b < 90; }

class SdlAccountScreens : public RoleScreens {
protected:
    void SetUp() override {
#ifndef VELMORA_PLACEHOLDERS
        GTEST_SKIP() << "no placeholder pictures in this build (Python 3 missing)";
#else
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = offscreenBackend();
        ASSERT_NE(backend_, nullptr);
        RoleScreens::SetUp();
#endif
    }
    void TearDown() override {
        if (!backend_) return;
        RoleScreens::TearDown();
        backend_.reset();
    }
    eng::SdlBackend::Pixels draw() {
        eng::headless::step();
        eng::headless::step();
        eng::SdlBackend::Pixels px = backend_->readPixels();
        EXPECT_EQ(px.width, 960);
        EXPECT_EQ(px.height, 540);
        return px;
    }
    void save(const char* name) {
        std::string file = ::testing::TempDir() + name;
        if (const char* dir = std::getenv("VELMORA_KEEP_SCREENSHOTS")) file = std::string(dir) + "/" + name;
        ASSERT_TRUE(backend_->saveScreenshot(file));
    }
    std::unique_ptr<eng::SdlBackend> backend_;
};

// Three servers of the gateway's reply: (ancStat, netStat) = (1, 0), (2, 3), (1, -1).
std::string threeServers(int port) {
    std::string p = std::to_string(port);
    std::string json = R"({"rst":0,"code":1284,"msg":{"account":"acc-1","sevrs":[)"
                       R"({"id":11,"name":"一服","ip":"127.0.0.1","port":)" + p + R"(,"ancStat":1,"netStat":0},)"
                       R"({"id":12,"name":"二服","ip":"127.0.0.1","port":)" + p + R"(,"ancStat":2,"netStat":3},)"
                       R"({"id":13,"name":"三服","ip":"127.0.0.1","port":)" + p +
                       R"(,"ancStat":1,"netStat":-1,"msg":"维护中"}]}})";
    return FakeServices::accountReplyBody(json);
}
} // namespace

TEST_F(SdlAccountScreens, TheServerListShowsTwoRowsOfCellsTheFirstHighlightedAndItsButtons) {
    const std::string body = threeServers(peer.port());
    velmora_msgParse(0x0507, body.data(), static_cast<long>(body.size()));
    eng::SdlBackend::Pixels px = draw();
    ASSERT_NE(eng::Director::getInstance()->getRunningScene()->getChildByTag(ServerListSceneLayer::kTag), nullptr);
    save("serverlist.png");

    // The frame, 710 x 426 about the centre, shows beside the table; the title bar, 760
    // wide, straddles its top edge with the white title on it.
    EXPECT_TRUE(same(colourAt(px, {cx - 345, cy}), fillOf("gui/frame_1.png"))) << show(colourAt(px, {cx - 345, cy}));
    EXPECT_TRUE(same(colourAt(px, {cx - 345, cy - 200}), fillOf("gui/frame_1.png")));
    EXPECT_FALSE(same(colourAt(px, {cx - 365, cy}), fillOf("gui/frame_1.png"), 30)) << "the frame ends at cx - 355";
    Found bar = within(px, SDL_Rect{0, 0, 960, 120}, fillOf("gui/title_blue.png"));
    EXPECT_NEAR(bar.bounds.x, 480 - 380, 3);
    EXPECT_NEAR(bar.bounds.w, 760, 6);
    EXPECT_NEAR(bar.bounds.y + bar.bounds.h / 2, 540 - (270 + 213), 3) << "the bar's middle at cy + 213";
    EXPECT_GT(pixelsLike(px, boxAround({cx, cy + 213}, 120, 30), whiteText), 40) << "服务器选择";

    // Cells of 335 x 72 from the table's top (cy + 180): entries 0 and 1 side by side, 2 below.
    struct Cell {
        int entry;
        eng::Vec2 centre;  // the item at the cell's centre
        const char* background;
        const char* badge;
        const char* icon;
    } cells[] = {
        {0, {cx - 335 + 167.5f, cy + 180 - 36}, "gui/wupkl.png", "gui/bz_new.png", "gui/zt_yl.png"},
        {1, {cx + 167.5f, cy + 180 - 36}, "gui/wupk.png", "gui/bz_hot.png", "gui/zt_yj.png"},
        {2, {cx - 335 + 167.5f, cy + 180 - 72 - 36}, "gui/wupk.png", "gui/bz_new.png", "gui/zt_lc.png"},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        // The background, 315 x 52: highlighted for entry 0 only.
        Found bg = within(px, boxAround(c.centre, 335, 72), fillOf(c.background));
        EXPECT_GT(bg.count, 315 * 52 / 2);
        EXPECT_NEAR(bg.bounds.w, 315 - 4, 1) << "the fill inside its 2-pixel border";
        EXPECT_NEAR(bg.bounds.h, 52 - 4, 1);
        EXPECT_NEAR(bg.bounds.x + bg.bounds.w / 2.0, pixelOf(c.centre).x, 2);
        EXPECT_TRUE(same(colourAt(px, {c.centre.x - 131.5f, c.centre.y + 2}), fillOf(c.badge)))
            << show(colourAt(px, {c.centre.x - 131.5f, c.centre.y + 2}));
        EXPECT_TRUE(same(colourAt(px, {c.centre.x + 117.5f, c.centre.y}), fillOf(c.icon)))
            << show(colourAt(px, {c.centre.x + 117.5f, c.centre.y}));
        EXPECT_GT(textPixels(px, boxAround(c.centre, 60, 26), fillOf(c.background)), 40) << "the name";
    }
    // The fourth place of the grid stays empty.
    EXPECT_EQ(within(px, boxAround({cx + 167.5f, cy + 180 - 72 - 36}, 335, 72), fillOf("gui/wupk.png")).count, 0);

    // 返回 and 确定, 150 x 50, at (cx -/+ 255, cy - 163), each with its caption.
    struct Button {
        const char* picture;
        eng::Vec2 centre;
    } buttons[] = {{"gui/nbtn_blue.png", {cx - 255, cy - 163}}, {"gui/nbtn_yellow.png", {cx + 255, cy - 163}}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.picture);
        Found f = within(px, boxAround(b.centre, 190, 80), fillOf(b.picture));
        EXPECT_NEAR(f.bounds.w, 150 - 4, 1);
        EXPECT_NEAR(f.bounds.h, 50 - 4, 1);
        EXPECT_NEAR(f.bounds.x + f.bounds.w / 2.0, pixelOf(b.centre).x, 2);
        EXPECT_GT(textPixels(px, boxAround(b.centre, 60, 30), fillOf(b.picture)), 40) << "the caption";
    }
}

TEST_F(SdlAccountScreens, TheRoleListShowsTwoFiguresTheMarkerUnderTheFirstItsPanelTheLightsAndButtons) {
    RoleListSceneLayer* s = visit(roles(2));  // role 0: look xzn, faction 0; role 1: xzv, faction 1
    ASSERT_NE(s, nullptr);
    eng::SdlBackend::Pixels px = draw();
    save("rolelist.png");

    // The figures, in their looks' colours, standing at (cx, cy - 130) and (cx - 200, cy - 90).
    struct Figure {
        Rgb colour;
        eng::Vec2 at;
    } figures[] = {{{60, 90, 200}, {cx, cy - 130}}, {{200, 80, 160}, {cx - 200, cy - 90}}};
    for (const Figure& f : figures) {
        SCOPED_TRACE(show(f.colour));
        Found body = within(px, boxAround(f.at, 200, 400), f.colour, 6);
        EXPECT_GT(body.count, 1000);
        EXPECT_NEAR(body.bounds.x + body.bounds.w / 2.0, pixelOf(f.at).x, 8);
    }
    EXPECT_EQ(within(px, boxAround({cx + 200, cy - 90}, 200, 400), {120, 70, 200}, 6).count, 0) << "no third figure";

    // The marker, a ring of (255, 210, 80) at opacity 120, 170 or 220 by frame, lies behind
    // the first figure at its position - (10, -50), over slot button 0; 80 wide, it shows at
    // both sides of the figure.
    auto ringAt = [&](eng::Vec2 at) {
        const Rgb under = fillOf("gui/nbtn_blue.png");
        int n = 0;
        for (int dx : {-36, -32, 32, 36})
            for (int dy : {-4, 0, 4}) {
                Rgb c = colourAt(px, {at.x + static_cast<float>(dx), at.y + static_cast<float>(dy)});
                bool ring = false;
                for (int a : {120, 170, 220}) ring = ring || same(c, placeholder::over({255, 210, 80}, a, under), 3);
                n += ring;
            }
        return n;
    };
    EXPECT_EQ(ringAt({cx - 10, cy - 130 + 50}), 12);
    EXPECT_EQ(ringAt({cx - 200 - 10, cy - 90 + 50}), 0) << "no marker under the second figure";

    // Panel 100 at (figure x - 120, figure y + 200): its picture, the green name, the level
    // and the faction badge of faction 0; panel 101 hidden.
    const eng::Vec2 panel{cx - 120, cy - 130 + 200};
    EXPECT_TRUE(same(colourAt(px, {panel.x + 10, panel.y + 10}), fillOf("gui/bg_roleinfo.png")))
        << show(colourAt(px, {panel.x + 10, panel.y + 10}));
    EXPECT_GT(pixelsLike(px, boxAround({panel.x + 144, panel.y + 45}, 80, 24), greenText), 20) << "role0";
    EXPECT_GT(pixelsLike(px, boxAround({panel.x + 144, panel.y + 20}, 100, 24), whiteText), 20) << "等级: 10";
    EXPECT_TRUE(same(colourAt(px, {panel.x + 200 + 40, panel.y - 100 + 40}), fillOf("gui/d_ss.png")))
        << show(colourAt(px, {panel.x + 240, panel.y - 60}));
    EXPECT_TRUE(same(colourAt(px, {panel.x + 180 + 6, panel.y - 140 + 6}), fillOf("gui/bg_roleinfogang.png")));
    const eng::Vec2 hidden{cx - 200 - 120, cy - 90 + 200};
    EXPECT_EQ(within(px, boxOf(hidden, {64, 64}), fillOf("gui/bg_roleinfo.png")).count, 0);
    EXPECT_EQ(pixelsLike(px, boxAround({hidden.x + 144, hidden.y + 45}, 80, 24), greenText), 0);

    // The two lights hang from (cx + 210, cy + 130) and (cx + 380, cy + 110).
    for (eng::Vec2 top : {eng::Vec2(cx + 210, cy + 130), eng::Vec2(cx + 380, cy + 110)})
        EXPECT_GT(within(px, boxAround({top.x, top.y - 16}, 150, 60), fillOf("gui/decoment_light.png")).count, 2000)
            << top.x;

    // Create, delete and enter along the bottom.
    struct Button {
        const char* picture;
        float x;
    } buttons[] = {{"gui/btn_rolesel_create.png", cx - 200}, {"gui/btn_rolesel_delete.png", cx},
                   {"gui/btn_rolesel_enter.png", cx + 200}};
    for (const Button& b : buttons) {
        Found f = within(px, boxAround({b.x, 50}, 180, 80), fillOf(b.picture));
        EXPECT_NEAR(f.bounds.x + f.bounds.w / 2.0, b.x, 2) << b.picture;
        EXPECT_NEAR(f.bounds.w, 140 - 4, 1) << b.picture;
    }
}

TEST_F(SdlAccountScreens, RoleCreationShowsTheHeadRowTheFirstFigureAndTheNameBox) {
    // On a scene of its own: the game's background covers the role list beneath, the
    // small placeholder of it does not.
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->replaceScene(scene);
    RoleCreateLayer* c = RoleCreateLayer::create();
    ASSERT_NE(c, nullptr);
    scene->addChild(c);
    c->setNikeName("name");
    eng::SdlBackend::Pixels px = draw();
    save("rolecreate.png");

    // The six heads at (200 + 110 k, cy - 130); the first over its highlight.
    const char* frames[] = {"5004.png", "5005.png", "5000.png", "5001.png", "5002.png", "5003.png"};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(frames[k]);
        eng::Vec2 at{200.0f + 110.0f * static_cast<float>(k), cy - 130};
        Found head = within(px, boxAround(at, 110, 110), fillOf(frames[k]));
        EXPECT_GT(head.count, 80 * 80);
        EXPECT_NEAR(head.bounds.x + head.bounds.w / 2.0, at.x, 2);
        EXPECT_EQ(within(px, boxAround(at, 110, 110), fillOf("rolehead/sh_hili.png")).count > 0, k == 0);
    }
    // The first figure's picture in the middle; the other five are transparent.
    EXPECT_TRUE(same(colourAt(px, {cx + 150, cy + 150}), fillOf("rolehead/bh_klm.png")))
        << show(colourAt(px, {cx + 150, cy + 150}));
    for (const char* other : {"rolehead/bh_klf.png", "rolehead/bh_ssm.png", "rolehead/bh_byf.png"})
        EXPECT_EQ(within(px, boxAround({cx, cy}, 360, 420), fillOf(other)).count, 0) << other;
    // The first school's name over the marker at (190, cy - 30), its picture on the plate.
    EXPECT_TRUE(same(colourAt(px, {190 - 15, cy - 30}), fillOf("gui/z_ss.png"))) << show(colourAt(px, {175, cy - 30}));
    EXPECT_TRUE(same(colourAt(px, {900, 540 - 182}), fillOf("gui/g_shushan.png")));
    // The name box, 150 x 30 at (cx - 40, 35), shows the name in white; return, dice and create.
    EXPECT_EQ(c->getNameBox()->getText(), "name");
    // The box at opacity 188: its frame over black, the name white at that opacity over it.
    const Rgb frame = placeholder::over(fillOf("gui/bg_slot.png"), 188, {0, 0, 0});
    EXPECT_TRUE(same(colourAt(px, {cx - 40 + 70, 35}), frame, 3)) << show(colourAt(px, {cx + 30, 35}));
    EXPECT_GT(within(px, boxAround({cx - 40, 35}, 150, 30), placeholder::over({255, 255, 255}, 188, frame), 3).count, 30)
        << "the name in the box";
    EXPECT_EQ(within(px, SDL_Rect{0, 0, 960, 540}, placeholder::over({255, 255, 255}, 188, frame), 3).count,
              within(px, boxAround({cx - 40, 35}, 150, 30), placeholder::over({255, 255, 255}, 188, frame), 3).count);
    struct Button {
        const char* picture;
        eng::Vec2 centre;
    } buttons[] = {{"gui/btn_return.png", {177, 35}}, {"gui/btn_dice1.png", {cx + 90, 35}},
                   {"gui/btn_create.png", {960 - 164, 35}}};
    for (const Button& b : buttons) {
        Found f = within(px, boxAround(b.centre, 160, 70), fillOf(b.picture));
        EXPECT_GT(f.count, 500) << b.picture;
        EXPECT_NEAR(f.bounds.x + f.bounds.w / 2.0, b.centre.x, 2) << b.picture;
    }
}
