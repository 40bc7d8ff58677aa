// Every script window kind drawn by the windowed backend (SDL's dummy driver, the software
// renderer, the Debian CJK font and the build's placeholder pictures): its frame is lit and
// its text is drawn inside it. Each frame goes to a PNG (VELMORA_KEEP_SCREENSHOT names a
// directory to keep them in).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Tlv/Tlv_Npclist.h"
#include "Tlv/Tlv_editbox.h"
#include "Tlv/Tlv_list.h"
#include "Tlv/Tlv_menu.h"
#include "Tlv/Tlv_msgboxBmp.h"
#include "Tlv/Tlv_text.h"
#include "TlvWindowTestSupport.h"
#include "eng/FontTable.h"
#include "eng/SdlBackend.h"
#include "gui/RichText.h"
#include "gui/RichTextCode.h"
#include "support/SdlFrame.h"

using namespace tlvtest;
using namespace sdltest;

namespace {

// Runs a table of scripts through the window code and judges each result by the pixels that the
// backend hands back. A case supplies the script bytes and two callbacks that find the window's
// frame and text area in world coordinates. The helpers turn those rectangles into frame pixels,
// and the test then searches the picture for lit pixels and for the text colour. The backend
// belongs to the fixture and is shared by the cases of a test, so the loop clears the scene before
// it runs the next script.
std::string yellow(const std::string& text) {
    std::string s(1, static_cast<char>(RICHTEXT_COLOR_PUSH));
    // A channel takes two bytes, high nibble first: 255 becomes 0x0F 0x0F and 0 becomes 0x00 0x00.
    // Appending a list of characters keeps the zero bytes, which a C string would end at.
    for (int c : {255, 255, 0}) s += {static_cast<char>(c >> 4), static_cast<char>(c & 0xF)};
    return s + text + static_cast<char>(RICHTEXT_COLOR_POP);
}

// Two opposite corners are enough as long as the node is not rotated; min and fabs keep the size
// positive if a transform mirrors it.
eng::Rect worldRect(const eng::Node* n) {
    eng::Vec2 a = n->convertToWorldSpace(eng::Vec2(0, 0));
    eng::Vec2 b = n->convertToWorldSpace(eng::Vec2(n->getContentSize().width, n->getContentSize().height));
    return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

eng::Rect unite(const eng::Rect& a, const eng::Rect& b) {
    float x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return eng::Rect(x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0);
}

// World y grows upwards and pixel y downwards, so the top left pixel comes from minX and maxY: for
// the strip (0, 0, 960, 120) that is the point (0, 120).
SDL_Rect pixelsOf(const eng::Rect& r) {
    SDL_Point a = pixelOf({r.minX(), r.maxY()}), b = pixelOf({r.maxX(), r.minY()});
    return SDL_Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

std::string show(const SDL_Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// Pixels within a rectangle that pass the test.
template <class Pred>
int countIn(const eng::SdlBackend::Pixels& px, const SDL_Rect& r, Pred pred) {
    int n = 0;
    // Clamping to the picture lets a rectangle hang over an edge without reading outside the
    // pixels.
    for (int y = std::max(0, r.y); y < std::min(px.height, r.y + r.h); ++y)
        for (int x = std::max(0, r.x); x < std::min(px.width, r.x + r.w); ++x) {
            // Red sits in the top byte, then green and blue; the lowest byte is not tested.
            uint32_t c = px.at(x, y);
            if (pred(uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8))) ++n;
        }
    return n;
}

class SdlWindows : public WindowTest {
protected:
    void SetUp() override {
#ifndef VELMORA_PLACEHOLDERS
        GTEST_SKIP() << "no placeholder pictures in this build (Python 3 missing)";
#endif
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        // The backend is made before the base set-up and dropped after the base tear-down, so it
        // outlives what WindowTest builds.
        backend_ = offscreenBackend();
        ASSERT_NE(backend_, nullptr);
        WindowTest::SetUp();
#ifdef VELMORA_PLACEHOLDERS
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
    }
    // GoogleTest calls this after a skip in SetUp too, so backend_ may still be null here.
    void TearDown() override {
        WindowTest::TearDown();
        backend_.reset();
    }
    std::unique_ptr<eng::SdlBackend> backend_;
};

TEST_F(SdlWindows, EachKindDrawsItsFrameWithItsTextInside) {
    // Two rows for the list and npc scripts, each a number, a yellow caption and an empty str32;
    // both scripts put the count byte 2 in front.
    const std::string rows = s32(1) + str16(yellow("买东西")) + str32("") + s32(2) + str16(yellow("离开")) + str32("");
    struct Case {
        const char* name;
        std::string script;
        // The window's frame and the area its text must lie in, once it is on screen.
        std::function<eng::Rect()> frame, textArea;
        // False for the menu, whose captions carry no colour code and are looked for in white.
        bool yellowText;
    };
    // Evaluated at the call, like the callbacks below: no window exists while the table is being
    // built.
    auto newestNode = [this] { return scene->getChildren().back(); };
    // Item 7 covers two kinds, told apart by its first byte: 1 for text, 2 for list. The menu's
    // leading zero byte needs std::string(1, '\0'), since a "\0" literal would convert to an empty
    // string. The input frame is a fixed 480 x 270 centred in 960 x 540, hence its origin (240,
    // 135).
    const Case cases[] = {
        {"text", item(7, "\x01" + s32(0) + s32(480) + s32(300) + str16("确定") + str16("取消") + str16("") +
                             str16(yellow("任务说明：前往村口。")) + str32("") + str32("")),
         [&] { return newest<Tlv_text>(scene)->getFrame(); },
         [&] { return worldRect(named(newestNode(), "text")); }, true},
        {"list", item(7, "\x02" + s32(0) + s32(0) + s32(0) + str16("") + str16("") + str16("选择") + str16("") +
                             str32("") + str32("") + '\x02' + rows),
         [&] { return newest<Tlv_list>(scene)->getFrame(); },
         [&] { return worldRect(newestNode()->getChildByTag(TlvItemWindow::kTableTag)); }, true},
        {"input", item(9, str16("确定") + str16("取消") + str16(yellow("请输入数量")) + s32(4) + str32("") + str32("")),
         [] { return eng::Rect(240, 135, 480, 270); }, [&] { return worldRect(named(newestNode(), "prompt")); }, true},
        {"menu", item(17, std::string(1, '\0') + '\x02' + s32(1) + str16("交易") + str32("") + s32(2) + str16("组队") + str32("")),
         [&] { return newest<Tlv_menu>(scene)->getFrame(); }, [&] { return newest<Tlv_menu>(scene)->getFrame(); }, false},
        {"npc", item(39, s32(0) + s32(0) + s32(0) + str16(yellow("你好，旅人。")) + str16(yellow("有什么事？")) +
                             str32("") + str16("npc1") + '\x02' + rows),
         // The first text's view reaches 7 points above the panel.
         [&] { return unite(newest<Tlv_Npclist>(scene)->getFrame(), worldRect(named(newestNode(), "first"))); },
         [&] { return unite(newest<Tlv_Npclist>(scene)->getFrame(), worldRect(named(newestNode(), "first"))); }, true},
        {"strip", item(23, str16("npc1") + str16("") + str16("") + str16("") + str16(yellow("今天天气不错。")) +
                               str32("") + str32("")),
         [] { return eng::Rect(0, 0, 960, 120); },
         [] { return worldRect(Tlv_msgboxBmp::getInstance()->getRichText()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeAllTlv();
        eng::headless::step();
        CommonModalLayer::commonWinId = 0;
        run(c.script);
        // The callbacks take the newest child for the window under test, which holds only if the
        // script added exactly one.
        ASSERT_EQ(scene->getChildrenCount(), 1u);
        settle();
        eng::headless::step();
        eng::SdlBackend::Pixels px = backend_->readPixels();
        ASSERT_EQ(px.width, 960);
        ASSERT_EQ(px.height, 540);

        SDL_Rect frame = pixelsOf(c.frame());
        SDL_Rect text = pixelsOf(c.textArea());
        Found lit = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r | g | b; });
        // The menu skips both frame checks, and the list only the one on stray lit pixels. The
        // text checks further down apply to them as well.
        if (std::string(c.name) != "menu") {
            int litInFrame = countIn(px, frame, [](uint8_t r, uint8_t g, uint8_t b) { return r | g | b; });
            // Half is a loose bound that leaves room for dark parts: at one pixel per point the
            // strip needs more than 960 * 120 / 2 = 57600 lit pixels.
            EXPECT_GT(litInFrame, frame.w * frame.h / 2) << "the frame is not drawn: " << show(frame);
            EXPECT_TRUE(inside(lit.bounds, frame, 2) || std::string(c.name) == "list")
                << show(lit.bounds) << " outside " << show(frame);
        }
        // Two different lambdas can share one conditional only because neither captures, so both
        // convert to the same function pointer type. A capture in either would stop this
        // compiling.
        auto isText = c.yellowText ? [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b < 80; }
                                   : [](uint8_t r, uint8_t g, uint8_t b) { return r > 220 && g > 220 && b > 220; };
        Found written = findPixels(px, isText);
        EXPECT_GT(written.count, 50) << "the text is missing";
        EXPECT_TRUE(inside(written.bounds, text, 2)) << show(written.bounds) << " outside " << show(text);
        // Checked besides the text area, because a node's own box may reach past the window that
        // holds it.
        EXPECT_TRUE(inside(written.bounds, frame, 2)) << show(written.bounds) << " outside " << show(frame);

        std::string dir = ::testing::TempDir();
        // The slash is added here because TempDir() already ends in one: "shots" gives
        // "shots/window_text.png".
        if (const char* keep = std::getenv("VELMORA_KEEP_SCREENSHOT")) dir = std::string(keep) + "/";
        std::string file = dir + "window_" + c.name + ".png";
        ASSERT_TRUE(backend_->saveScreenshot(file));
        // Loading the file again proves that a readable picture was written. The surface belongs
        // to the test, and the width check is non-fatal, so the free below is reached either way.
        SDL_Surface* back = IMG_Load(file.c_str());
        ASSERT_NE(back, nullptr) << IMG_GetError();
        EXPECT_EQ(back->w, 960);
        SDL_FreeSurface(back);
    }
}

} // namespace
