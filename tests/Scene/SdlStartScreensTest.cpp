// The login screen and the loading screen drawn by the windowed backend (SDL's dummy
// driver, the software renderer) with the build's placeholder pictures. Each placeholder
// is a flat fill whose colour comes from its name, so a pixel tells which picture lies
// where.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Scene/LoadingLayer.h"
#include "Scene/LoginSceneLayer.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/FontTable.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/SdlBackend.h"
#include "eng/TempRoots.h"
#include "eng/View.h"
#include "support/SdlFrame.h"

using namespace sdltest;
using placeholder::Rgb;
using placeholder::same;
using placeholder::show;

namespace {
class SdlStartScreens : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef VELMORA_PLACEHOLDERS
        GTEST_SKIP() << "no placeholder pictures in this build (Python 3 missing)";
#else
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        eng::SdlBackend::Options o;
        o.offscreen = true;
        o.audio = false;
        backend_ = eng::SdlBackend::create(o);
        ASSERT_NE(backend_, nullptr);
        eng::Director::getInstance()->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
    }
    void TearDown() override { backend_.reset(); }
    void save(const char* name) {
        std::string file = ::testing::TempDir() + name;
        if (const char* dir = std::getenv("VELMORA_KEEP_SCREENSHOTS")) file = std::string(dir) + "/" + name;
        ASSERT_TRUE(backend_->saveScreenshot(file));
    }
    eng::TempRoots roots;  // no saved account to prefill the boxes
    std::unique_ptr<eng::SdlBackend> backend_;
};
} // namespace

TEST_F(SdlStartScreens, TheLoginScreenShowsItsTitleLabelsBoxesAndButtons) {
    eng::Director::getInstance()->runWithScene(LoginSceneLayer::scene());
    eng::headless::step();
    eng::headless::step();
    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    struct Case {
        const char* picture;
        eng::Vec2 at;  // inside the picture, off its border
    } cases[] = {
        {"login_title.png", {480, 390}},
        {"login_account.png", {370, 220}},
        {"login_password.png", {370, 170}},
        {"login_reg.png", {105, 45}},
        {"login_enter.png", {490, 90}},
        {"login_onkey.png", {855, 45}},
        {"gui/btn_close2.png", {930, 510}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        Rgb want = placeholder::fillOf(c.picture), got = colourAt(px, c.at);
        EXPECT_TRUE(same(got, want)) << show(got) << " instead of " << show(want);
    }
    // The boxes: their frame shows through at 188 of 255, with the grey placeholder text.
    for (eng::Vec2 box : {eng::Vec2(610, 220), eng::Vec2(610, 170)}) {
        Rgb frame = placeholder::fillOf("login_edit.png"), got = colourAt(px, box);
        EXPECT_FALSE(same(got, placeholder::fillOf("gameui/login_bg.png"), 0)) << "the box is drawn";
        EXPECT_LE(std::abs(got.r - frame.r), 60) << show(got);
    }
    // Inside each box, off its border, the pixels that are not the empty frame are its text.
    for (float y : {220.0f, 170.0f}) {
        Rgb empty = colourAt(px, {610, y});
        int text = 0;
        for (float x = 434; x < 626; ++x)
            for (float dy = -12; dy <= 12; ++dy)
                if (!same(colourAt(px, {x, y + dy}), empty, 6)) ++text;
        EXPECT_GT(text, 60) << "the placeholder text of the box at y " << y;
    }
    save("login.png");
}

TEST_F(SdlStartScreens, TheLoadingScreenAtFiftyPercentFillsHalfTheBar) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    LoadingLayer* loading = LoadingLayer::create();
    ASSERT_NE(loading, nullptr);
    scene->addChild(loading);
    loading->setPercent(50);
    eng::headless::step();
    eng::headless::step();
    eng::SdlBackend::Pixels px = backend_->readPixels();
    Rgb bar = placeholder::fillOf("gui/loding_bar.png");
    // The bar runs from x 80 (left + 80) at y 17 to 29 (bottom + 17, its middle row at 29).
    EXPECT_TRUE(same(colourAt(px, {120, 29}), bar)) << show(colourAt(px, {120, 29}));
    EXPECT_TRUE(same(colourAt(px, {440, 29}), bar)) << show(colourAt(px, {440, 29}));
    EXPECT_FALSE(same(colourAt(px, {520, 29}), bar)) << "past 50 % the fill is cut";
    EXPECT_FALSE(same(colourAt(px, {860, 29}), bar));
    // The cursor stands at bar x + 400.
    Rgb cursor = placeholder::fillOf("gui/loding_cursor.png");
    EXPECT_TRUE(same(colourAt(px, {480, 29}), cursor)) << show(colourAt(px, {480, 29}));
    EXPECT_FALSE(same(colourAt(px, {120 + 400 + 40, 29}), cursor));
    // "50%" in white around (480, 49), and no white text elsewhere above the bar.
    auto white = [&](float x0, float x1, float y0, float y1) {
        int n = 0;
        for (float x = x0; x < x1; ++x)
            for (float y = y0; y < y1; ++y) {
                Rgb c = colourAt(px, {x, y});
                if (c.r > 220 && c.g > 220 && c.b > 220) ++n;
            }
        return n;
    };
    EXPECT_GT(white(450, 510, 42, 58), 20) << "the label";
    EXPECT_EQ(white(200, 440, 42, 58) + white(520, 760, 42, 58), 0);
    save("loading50.png");
}
