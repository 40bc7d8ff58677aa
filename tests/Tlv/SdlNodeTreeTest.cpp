// A node-tree window with every kind of widget, a popup menu and a grey sprite, drawn by the
// windowed backend (SDL's dummy driver, the software renderer, the build's placeholder
// pictures and the Debian CJK font) and checked pixel by pixel.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "NodeTreeSupport.h"
#include "Tlv/Tlv_layer.h"
#include "eng/Director.h"
#include "eng/FontTable.h"
#include "eng/SdlBackend.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TextureCache.h"
#include "eng/View.h"
#include "gui/GreyScaleSprite.h"
#include "gui/QNMenu.h"
#include "support/SdlFrame.h"

using namespace nodetest;
using namespace sdltest;

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

#ifdef VELMORA_PLACEHOLDERS
// The fill colour of a placeholder picture: the colour at its centre.
Rgb placeholderColour(const std::string& name) {
    Rgb c;
    SDL_Surface* s = IMG_Load((std::string(VELMORA_PLACEHOLDERS) + name).c_str());
    if (!s) return c;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return c;
    const auto* p = static_cast<const uint8_t*>(rgba->pixels) + (rgba->h / 2) * rgba->pitch + (rgba->w / 2) * 4;
    c = Rgb{p[0], p[1], p[2]};
    SDL_FreeSurface(rgba);
    return c;
}
#endif

bool near(uint8_t r, uint8_t g, uint8_t b, Rgb c, int tolerance = 3) {
    return std::abs(r - c.r) <= tolerance && std::abs(g - c.g) <= tolerance && std::abs(b - c.b) <= tolerance;
}

// Pixels of a colour within a frame-pixel rectangle, and their bounds.
Found within(const eng::SdlBackend::Pixels& px, const SDL_Rect& area, Rgb colour, int tolerance = 3) {
    return findPixelsIn(px, area, [&](uint8_t r, uint8_t g, uint8_t b) { return near(r, g, b, colour, tolerance); });
}

// The frame pixels of a node's box.
SDL_Rect pixelsOfNode(const eng::Node* n, float w, float h) {
    eng::Vec2 a = n->convertToWorldSpace(eng::Vec2(0, h)), b = n->convertToWorldSpace(eng::Vec2(w, 0));
    SDL_Point pa = pixelOf(a), pb = pixelOf(b);
    return SDL_Rect{pa.x, pa.y, pb.x - pa.x, pb.y - pa.y};
}

class SdlNodeTree : public NodeTest {
protected:
    void SetUp() override {
#ifndef VELMORA_PLACEHOLDERS
        GTEST_SKIP() << "no placeholder pictures in this build (Python 3 missing)";
#else
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = offscreenBackend();
        ASSERT_NE(backend_, nullptr);
        NodeTest::SetUp();
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
    }
    void TearDown() override {
        NodeTest::TearDown();
        backend_.reset();
    }
    std::unique_ptr<eng::SdlBackend> backend_;
};

} // namespace

TEST_F(SdlNodeTree, WindowWithEveryWidgetMenuAndGreySpriteAreDrawn) {
#ifdef VELMORA_PLACEHOLDERS
    // A 600 x 440 panel: a label, a button, a 3-column grid list, a tab of two heads, a bar
    // at 40 %, and a rich edit showing an emotion.
    std::string gridItems;
    {
        support::WireBytes w;
        w.u16(TAG_LIST_ITEMS).i32(6);
        for (int i = 0; i < 6; ++i) w.raw(node(NODE_TYPE_PANEL, id(100 + i) + size(90, 40) + bg("gui/bg_item.png", 1)));
        gridItems = w.str();
    }
    std::string root = node(NODE_TYPE_PANEL, id(1010) + size(600, 440) + bg("gui/frame_9.png", 1) + items(TAG_CHILDREN, {
        node(NODE_TYPE_PLAIN_PANEL, id(2) + size(200, 30) + pos(200, 400) + label("节点窗口")),
        node(NODE_TYPE_BUTTON, id(3) + bg("gui/nbtn_blue.png") + label("确定") + pos(480, 20)),
        node(NODE_TYPE_LIST, id(4) + size(300, 100) + pos(20, 280) + grid(100, 50) + gridItems),
        node(NODE_TYPE_TAB, id(5) + pos(340, 280) + items(TAG_TAB_HEADS, {
            node(NODE_TYPE_BUTTON, id(51) + bg("gui/tabhead2.png") + bgSel("gui/tabhead2_hili.png") + pos(0, 100)),
            node(NODE_TYPE_BUTTON, id(52) + bg("gui/tabhead2.png") + bgSel("gui/tabhead2_hili.png") + pos(125, 100))}) +
            items(TAG_TAB_PAGES, {node(NODE_TYPE_PANEL, id(53) + size(240, 60) + bg("gui/bg_info3.png", 1)),
                                  node(NODE_TYPE_PANEL, id(54) + size(240, 60) + bg("gui/bg_info4.png", 1))})),
        node(NODE_TYPE_PROGRESS_BAR, id(6) + size(300, 24) + pos(20, 200) + bg("gui/loding_bg.png") +
                                         bgSel("gui/loding_bar.png") + percent(40)),
        node(NODE_TYPE_EDIT, id(7) + size(300, 40) + pos(20, 120) + label("ab#表1#")),
    }));
    tlvtest::run(tlvtest::item(SVRCTRL_TAG_LAYER, root));
    auto* window = dynamic_cast<Tlv_layer*>(scene->getChildByTag(1010));
    ASSERT_NE(window, nullptr);

    QNMenu* menu = QNMenu::create(eng::Vec2(800, 300), eng::Size(120, 80), 40);
    ASSERT_NE(menu, nullptr);
    menu->setItemImg("gui/sbtn_blue.png", "gui/sbtn_yellow.png");
    menu->addItem("场景", 0);
    menu->addItem("世界", 1);
    scene->addChild(menu, 1, 100);

    eng::Texture2D* face = eng::TextureCache::getInstance()->addImage("gameui/face.png");
    ASSERT_NE(face, nullptr);
    eng::SpriteFrameCache::getInstance()->addSpriteFrame(eng::SpriteFrame::create(face), "face");
    GreyScaleSprite* grey = GreyScaleSprite::createSpriteFrame("face");
    ASSERT_NE(grey, nullptr);
    grey->setPosition(900, 60);
    scene->addChild(grey, 2);

    eng::headless::step();
    eng::headless::step();
    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    ASSERT_EQ(px.height, 540);
    Tlv_Node* tree = window->getRoot();

    // The panel's frame in the middle of the screen.
    SDL_Rect panel = pixelsOfNode(tree, 600, 440);
    EXPECT_EQ(panel.x, 180);
    EXPECT_EQ(panel.y, 50);
    EXPECT_GT(within(px, panel, placeholderColour("gui/frame_9.png")).count, 100000);

    // The label's white text inside its box.
    Found text = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 220 && g > 220 && b > 220; });
    EXPECT_GT(within(px, pixelsOfNode(tree->getChildById(2), 200, 30), Rgb{255, 255, 255}).count, 30);
    EXPECT_GT(text.count, 30);

    // The button.
    Tlv_Node* button = tree->getChildById(3);
    EXPECT_GT(within(px, pixelsOfNode(button, button->getContentSize().width, button->getContentSize().height),
                     placeholderColour("gui/nbtn_blue.png"))
                  .count,
              2000);

    // The grid: three columns in the first row.
    Tlv_Node* list = tree->getChildById(4);
    const Rgb cell = placeholderColour("gui/bg_item.png");
    SDL_Rect listArea = pixelsOfNode(list, 300, 100);
    for (int column = 0; column < 3; ++column) {
        SDL_Rect slot{listArea.x + column * 100, listArea.y, 100, 50};
        EXPECT_GT(within(px, slot, cell).count, 1500) << "column " << column;
    }

    // The tab: both heads, the first selected, and the first page shown.
    Tlv_Node* tab = tree->getChildById(5);
    EXPECT_GT(within(px, pixelsOfNode(tab->getChildById(52), 120, 40), placeholderColour("gui/tabhead2.png")).count, 2000);
    EXPECT_GT(within(px, pixelsOfNode(tab->getChildById(53), 240, 60), placeholderColour("gui/bg_info3.png")).count, 5000);
    EXPECT_EQ(within(px, panel, placeholderColour("gui/bg_info4.png")).count, 0);

    // The bar: its fill only in the left 40 % (120 of 300 points).
    SDL_Rect bar = pixelsOfNode(tree->getChildById(6), 300, 24);
    Found fill = within(px, bar, placeholderColour("gui/loding_bar.png"));
    EXPECT_GT(fill.count, 1000);
    EXPECT_LE(fill.bounds.x + fill.bounds.w, bar.x + 120);
    EXPECT_GE(fill.bounds.x + fill.bounds.w, bar.x + 118);
    EXPECT_GT(within(px, SDL_Rect{bar.x + 122, bar.y + 3, 170, 18}, placeholderColour("gui/loding_bg.png")).count, 1000);

    // The edit box shows the emotion's first frame (yellow) after the text.
    SDL_Rect edit = pixelsOfNode(tree->getChildById(7), 300, 40);
    Found emotion = within(px, edit, Rgb{240, 200, 40}, 8);
    Found orange = within(px, edit, Rgb{240, 120, 30}, 8);
    EXPECT_GT(emotion.count + orange.count, 400) << "the emotion is missing";

    // The menu's entries over its frame.
    SDL_Rect menuArea = pixelsOfNode(menu->getContainer(), 120, 80);
    EXPECT_GT(within(px, menuArea, placeholderColour("gui/sbtn_blue.png")).count, 3000);

    // The grey sprite: grey where the picture is coloured.
    const Rgb colour = placeholderColour("gameui/face.png");
    ASSERT_TRUE(colour.r != colour.g || colour.g != colour.b);
    SDL_Rect sprite = pixelsOfNode(grey, 48, 48);
    SDL_Rect inner{sprite.x + 6, sprite.y + 6, sprite.w - 12, sprite.h - 12};
    int greyPixels = 0;
    for (int y = inner.y; y < inner.y + inner.h; ++y)
        for (int x = inner.x; x < inner.x + inner.w; ++x) {
            uint32_t c = px.at(x, y);
            int r = uint8_t(c >> 24), g = uint8_t(c >> 16), b = uint8_t(c >> 8);
            if (std::abs(r - g) <= 2 && std::abs(g - b) <= 2 && r > 20) ++greyPixels;
        }
    EXPECT_EQ(greyPixels, inner.w * inner.h);
    EXPECT_EQ(within(px, sprite, colour).count, 0);

    std::string file = ::testing::TempDir() + "nodetree.png";
    if (const char* keep = std::getenv("VELMORA_KEEP_SCREENSHOT")) file = keep;
    ASSERT_TRUE(backend_->saveScreenshot(file));
    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_NE(back, nullptr) << IMG_GetError();
    EXPECT_EQ(back->w, 960);
    SDL_FreeSurface(back);
#endif
}
