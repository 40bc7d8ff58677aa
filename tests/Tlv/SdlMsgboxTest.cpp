// The game's message box end to end in the windowed backend: SDL's dummy video driver,
// the software renderer, the Debian CJK font and the placeholder pictures of the build.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Tlv/Tlv_msgbox.h"
#include "TlvTestSupport.h"
#include "eng/Director.h"
#include "eng/FontMetrics.h"
#include "eng/FontTable.h"
#include "eng/FreeTypeFontMetrics.h"
#include "eng/Headless.h"
#include "eng/Renderer.h"
#include "eng/SdlBackend.h"
#include "eng/View.h"
#include "gui/QNButton.h"
#include "gui/RichTextCode.h"
#include "support/SdlFrame.h"

using namespace tlvtest;
using namespace sdltest;

namespace {

using eng::Vec2;

std::string colourPush(int r, int g, int b) {
    std::string s(1, static_cast<char>(RICHTEXT_COLOR_PUSH));
    for (int c : {r, g, b}) s += {static_cast<char>(c >> 4), static_cast<char>(c & 0xF)};
    return s;
}

// Two runs of Chinese text in two colours, as a notice of the server reads.
const std::string kText = colourPush(255, 255, 0) + "网络断开，" + char(RICHTEXT_COLOR_POP) + colourPush(255, 0, 255) +
                          "游戏将退出!" + char(RICHTEXT_COLOR_POP);

eng::Rect worldRect(const eng::Node* n) {
    Vec2 a = n->convertToWorldSpace(Vec2(0, 0));
    Vec2 b = n->convertToWorldSpace(Vec2(n->getContentSize().width, n->getContentSize().height));
    return eng::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// A design rectangle in frame pixels.
SDL_Rect pixelsOf(const eng::Rect& r) {
    SDL_Point a = pixelOf({r.minX(), r.maxY()}), b = pixelOf({r.maxX(), r.minY()});
    return SDL_Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

std::string show(const SDL_Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" + std::to_string(r.h);
}

// One drawn record, its node named by its path of child indices from the scene, so that
// two builds of the same scene compare.
struct Seen {
    eng::DrawRecord::Kind kind;
    std::string node;
    eng::Rect rect;
    std::string what;
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
    *os << int(s.kind) << " " << s.node << " (" << s.rect.origin.x << "," << s.rect.origin.y << " " << s.rect.size.width
        << "x" << s.rect.size.height << ") " << s.what;
}

std::string pathOf(const eng::Node* n) {
    std::string p;
    for (; n && n->getParent(); n = n->getParent()) {
        const auto& siblings = n->getParent()->getChildren();
        auto at = std::find(siblings.begin(), siblings.end(), n);
        p = "/" + std::to_string(at - siblings.begin()) + p;
    }
    return p;
}

std::vector<Seen> seen() {
    std::vector<Seen> out;
    for (const eng::DrawRecord& r : eng::Director::getInstance()->getRenderer().records())
        out.push_back({r.kind, pathOf(r.node), r.worldRect, r.what});
    return out;
}

class SdlMessageBox : public ScriptTest {
protected:
    void SetUp() override {
#ifndef VELMORA_PLACEHOLDERS
        GTEST_SKIP() << "no placeholder pictures in this build (Python 3 missing)";
#endif
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = offscreenBackend();
        ASSERT_NE(backend_, nullptr);
        ScriptTest::SetUp();
#ifdef VELMORA_PLACEHOLDERS
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
    }
    void TearDown() override {
        ScriptTest::TearDown();
        backend_.reset();
    }

    // A new box, OK with script bytes 0x01, Cancel with 0x02, its pop-in over.
    static void openBox() {
        std::string v = boxValue("确定", "取消", kText, addData("\x01"), addData("\x02"));
        Tlv_msgbox::show(v.data(), static_cast<int>(v.size()));
        ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
        eng::headless::advance(0.4f);
        eng::headless::step();
    }

    std::unique_ptr<eng::SdlBackend> backend_;
};

TEST_F(SdlMessageBox, RendersItsChineseTextAndButtonsInsideTheFrame) {
    openBox();
    eng::SdlBackend::Pixels px = backend_->readPixels();
    ASSERT_EQ(px.width, 960);
    ASSERT_EQ(px.height, 540);

    SDL_Rect box = pixelsOf(Tlv_msgbox::curMsgbox->getFrame());
    SDL_Rect textArea = pixelsOf(worldRect(boxNode("text")));
    // Nothing but the box is on screen: every lit pixel is inside its frame, and most of
    // the frame is lit.
    Found lit = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r | g | b; });
    EXPECT_GT(lit.count, box.w * box.h * 9 / 10) << "the frame is not drawn";
    EXPECT_TRUE(inside(lit.bounds, box, 1)) << show(lit.bounds) << " outside " << show(box);

    Found yellow = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g > 200 && b < 80; });
    Found magenta = findPixels(px, [](uint8_t r, uint8_t g, uint8_t b) { return r > 200 && g < 80 && b > 200; });
    for (const Found* run : {&yellow, &magenta}) {
        EXPECT_GT(run->count, 100) << "a run of text is missing";
        EXPECT_TRUE(inside(run->bounds, textArea, 1)) << show(run->bounds) << " outside " << show(textArea);
    }
    EXPECT_LE(yellow.bounds.x + yellow.bounds.w, magenta.bounds.x + 2) << "the second run follows the first";
    for (const char* name : {"ok", "cancel"}) {
        SCOPED_TRACE(name);
        SDL_Rect button = pixelsOf(worldRect(boxNode(name)));
        EXPECT_TRUE(inside(button, box, 1));
        // White caption pixels within this button's rectangle.
        int within = 0;
        for (int y = button.y; y < button.y + button.h; ++y)
            for (int x = button.x; x < button.x + button.w; ++x) {
                uint32_t c = px.at(x, y);
                if ((c >> 24) > 220 && ((c >> 16) & 0xFF) > 220 && ((c >> 8) & 0xFF) > 220) ++within;
            }
        EXPECT_GT(within, 30) << "the caption is missing";
    }

    std::string file = ::testing::TempDir() + "msgbox.png";
    if (const char* keep = std::getenv("VELMORA_KEEP_SCREENSHOT")) file = keep;  // to look at it
    ASSERT_TRUE(backend_->saveScreenshot(file));
    SDL_Surface* back = IMG_Load(file.c_str());
    ASSERT_NE(back, nullptr) << IMG_GetError();
    EXPECT_EQ(back->w, 960);
    EXPECT_EQ(back->h, 540);
    SDL_FreeSurface(back);
}

TEST_F(SdlMessageBox, HeadlessBackendRecordsTheSameNodeRectangles) {
    openBox();
    std::vector<Seen> windowed = seen();
    ASSERT_GE(windowed.size(), 9u + 2u + 3u) << "frame patches, buttons, text runs";

    // The same box again with the headless backend: the recorder, and first the real
    // font's metrics (text sizes follow them), then the headless formula, where only the
    // pictures keep their places.
    auto again = [] {
        Tlv_msgbox::closeMsgBox();
        CommonModalLayer::commonWinId = 0;
        openBox();
        return seen();
    };
    backend_.reset();
    eng::FontMetrics::install(eng::FreeTypeFontMetrics::create());
    EXPECT_EQ(again(), windowed);

    eng::FontMetrics::install(nullptr);
    std::vector<Seen> formula = again();
    auto pictures = [](const std::vector<Seen>& all) {
        std::vector<Seen> out;
        for (const Seen& s : all)
            if (s.kind == eng::DrawRecord::Kind::Quad) out.push_back(s);
        return out;
    };
    EXPECT_EQ(pictures(formula), pictures(windowed));
    EXPECT_FALSE(pictures(windowed).empty());
}

TEST_F(SdlMessageBox, MouseClickRunsTheButtonsScriptThroughTouchDispatch) {
    struct Case {
        const char* name;
        const char* pressOn;    // a node of the box, pressed at its middle
        Vec2 releaseOffset;     // design points from the press
        std::string sent;       // what the scripts put in the send buffer
        bool boxStays;
    };
    const Case cases[] = {
        {"click on OK", "ok", {0, 0}, "\x01", false},
        {"click on Cancel with a small drag", "cancel", {3, -2}, "\x02", false},
        {"click on the text", "text", {0, 0}, "", true},
        {"press on OK, release away from it", "ok", {0, 200}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tlv_msgbox::closeMsgBox();
        init_svrctrl();
        openBox();
        eng::Rect r = worldRect(boxNode(c.pressOn));
        Vec2 press(r.midX(), r.midY());
        Vec2 release = press + c.releaseOffset;
        pushMouse(SDL_MOUSEBUTTONDOWN, pixelOf(press));
        pushMouse(SDL_MOUSEMOTION, pixelOf((press + release) * 0.5f));
        pushMouse(SDL_MOUSEMOTION, pixelOf(release));
        pushMouse(SDL_MOUSEBUTTONUP, pixelOf(release));
        EXPECT_TRUE(backend_->pumpEvents());
        eng::headless::step();
        EXPECT_EQ(sendBuffer(), c.sent);
        EXPECT_EQ(Tlv_msgbox::curMsgbox != nullptr, c.boxStays);
        EXPECT_EQ(eng::Director::getInstance()->getEventDispatcher()->activeTouchCount(), 0u);
    }
}

} // namespace
