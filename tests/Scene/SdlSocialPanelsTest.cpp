// The chat strip and window in the windowed backend (SDL's dummy video driver, the software
// renderer, the Debian CJK font and the placeholder pictures), on a map entered through the
// dispatcher; the window is opened by a mouse click on the strip. Each frame goes to a PNG
// in $VELMORA_SHOT_DIR (else the temp dir).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Net/velmora_chat.h"
#include "Net/velmora_msgParse.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Scene/EmotionLayer.h"
#include "Scene/ContactItem.h"
#include "Scene/FriendInfoLayer.h"
#include "Scene/FriendLayer.h"
#include "Scene/MsgLayer.h"
#include "Net/velmora_friend.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Util/velmora_mem.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "Util/VisibleRect.h"
#include "eng/Director.h"
#include "eng/FontTable.h"
#include "eng/Headless.h"
#include "eng/SdlBackend.h"
#include "eng/View.h"
#include "gui/QNButton.h"
#include "gui/QNMenu.h"
#include "gui/QNRichEdit.h"
#include "support/MapWorldFixture.h"
#include "support/SdlFrame.h"
#include "support/WireBytes.h"

#include "SocialFixture.h"

using namespace sdltest;
using support::EnterGameBody;
using support::WireBytes;
using social::serverRunsLocalFunction;

namespace {
// Drives the social panels through the same routes a player and server use: message bodies go into
// velmora_msgParse, clicks enter as SDL mouse events at frame pixels, and the result is judged by
// reading back the drawn frame. SetUp and TearDown clear the chat data, the strip's text and the
// open panels, because these live in globals and would carry over into the next test. Each test
// calls enterMap first, since the panels are shown over a ready map scene, then feeds its data,
// opens a panel and draws frames before it reads any pixels.
class SdlSocialPanels : public support::MapWorldTest {
protected:
    // GTEST_SKIP and a failed ASSERT both return from here and keep the test body from running,
    // but gtest still calls TearDown. The base may have skipped already, so that is checked before
    // anything is built on it.
    void SetUp() override {
        MapWorldTest::SetUp();
        if (IsSkipped()) return;
        // The pixel counts below rest on Chinese text being drawn, so a machine without the font
        // skips the tests instead of failing them.
        if (!std::filesystem::exists(eng::FontTable::kDefaultPath)) GTEST_SKIP() << "no CJK font installed";
        backend_ = sdltest::offscreenBackend();
        ASSERT_NE(backend_, nullptr);
        VisibleRect::reset();
        velmora_chat_deinit();
        ChatPanel::_textvalue.clear();
    }
    // Also runs after a skipped SetUp or a test that stopped halfway, so each panel is looked up
    // and removed only if it exists. The panels go before the friend and chat data they show is
    // cleared, and the backend is released last, after the base has torn down the map.
    void TearDown() override {
        if (FriendLayer::getInstance()) FriendLayer::getInstance()->removeFromParent();
        if (FriendInfoLayer::getInstance()) FriendInfoLayer::getInstance()->removeFromParent();
        if (MsgLayer::getInstance()) MsgLayer::getInstance()->removeFromParent();
        velmora_friend_deinit();
        if (ChatLayer::getInstance()) ChatLayer::getInstance()->removeFromParent();
        if (strip_) strip_->removeFromParent();
        eng::headless::step();
        velmora_chat_deinit();
        ChatPanel::_textvalue.clear();
        MapWorldTest::TearDown();
        backend_.reset();
    }
    // The three zero counts send the map without other players, NPCs or effects, so none of these
    // can stand beside a panel where a test samples the map's colour.
    void enterMap() {
        EnterGameBody e = EnterGameBody::heroOn9002();
        e.roles = WireBytes().i32(0).str();
        e.npcs = WireBytes().i32(0).str();
        e.effects = WireBytes().i32(0).str();
        const std::string body = e.body(0, 0);
        velmora_msgParse(0x1002, body.data(), static_cast<long>(body.size()));
        eng::headless::step();
        ASSERT_TRUE(GameScene::isSceneMapReady());
    }
    static void chatLine(int channel, const std::string& text) {
        std::string b = WireBytes().i32(channel).u8(0).i32(55).str16("").str16(text).i32(1).i32(2).u16(3).u16(4).str();
        velmora_msgParse(0x1A04, b.data(), static_cast<long>(b.size()));
    }
    // 0x1902 with friends only: id, key, head, status, flags, name, text.
    static void friendList(const std::vector<std::tuple<int, int, std::string, std::string>>& friends) {
        WireBytes w;
        w.u16(static_cast<int>(friends.size()));
        // The key is made to differ from the id, 99 for friend 1 and 98 for friend 2, so mixing up
        // the two fields would not go unnoticed as equal values.
        for (const auto& [id, flags, name, text] : friends)
            w.i32(id).i32(100 - id).u16(1).u8(0).u8(flags).str8(name).str8(text);
        std::string b = w.u16(0).str();
        velmora_msgParse(0x1902, b.data(), static_cast<long>(b.size()));
    }
    // Takes a design point, with y upwards, and turns it into a frame pixel. Press and release are
    // both queued at that pixel before the events are pumped, so they arrive as one click without
    // a drag, and the frame afterwards runs and draws what the click caused.
    void click(eng::Vec2 design) {
        SDL_Point p = pixelOf(design);
        pushMouse(SDL_MOUSEBUTTONDOWN, p);
        pushMouse(SDL_MOUSEBUTTONUP, p);
        backend_->pumpEvents();
        backend_->frame(1 / 60.f);
    }
    // TempDir already ends in a separator, while the environment variable may not, so a slash is
    // added to the latter.
    std::string shot(const std::string& name) {
        std::string dir = ::testing::TempDir();
        if (const char* shots = std::getenv("VELMORA_SHOT_DIR")) dir = std::string(shots) + "/";
        return dir + name;
    }
    // Stays null when SetUp skips before creating it.
    std::unique_ptr<eng::SdlBackend> backend_;
    // Not owned here: the scene it is added to holds it. It stays null in the tests that make no
    // strip, which TearDown checks.
    ChatPanel* strip_ = nullptr;
};

struct Rgb {
    int r, g, b;
};
// The pixel is packed with red in the top byte, then green and blue; the lowest byte is not used.
// For example 0x466EC8FF gives 70, 110, 200.
Rgb at(const eng::SdlBackend::Pixels& px, int x, int y) {
    uint32_t c = px.at(x, y);
    return {int(c >> 24), int((c >> 16) & 0xFF), int((c >> 8) & 0xFF)};
}
// Pixels that differ from the colour at the box's own corner: something is drawn there.
int litPixels(const eng::SdlBackend::Pixels& px, SDL_Rect r, Rgb bg, int tolerance = 30) {
    int n = 0;
    for (int y = std::max(0, r.y); y < std::min(px.height, r.y + r.h); ++y)
        for (int x = std::max(0, r.x); x < std::min(px.width, r.x + r.w); ++x) {
            Rgb c = at(px, x, y);
            n += std::abs(c.r - bg.r) + std::abs(c.g - bg.g) + std::abs(c.b - bg.b) > tolerance;
        }
    return n;
}
// Design y grows upwards and pixel y downwards, so the box's upper left corner in design units
// becomes the rectangle's origin. On a 540-high frame at one pixel per unit, a box at (200, 81) of
// 400 x 200 starts at pixel row 540 - 281 = 259 and ends at row 459.
SDL_Rect pixelsOf(eng::Vec2 lowerLeft, float w, float h) {
    SDL_Point a = pixelOf({lowerLeft.x, lowerLeft.y + h}), b = pixelOf({lowerLeft.x + w, lowerLeft.y});
    return SDL_Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}
} // namespace

TEST_F(SdlSocialPanels, TheChatWindowOpensFromTheStripWithItsTabsLinesAndThePicker) {
    enterMap();
    eng::Rect vis = VisibleRect::getVisibleRect();
    strip_ = ChatPanel::create();
    ASSERT_NE(strip_, nullptr);
    strip_->setPosition(vis.minX(), vis.minY() + 10);
    GameScene::curGameScene->addChild(strip_, 8);
    chatLine(0, "世界频道第一句");
    chatLine(3, "场景里有人吗");
    chatLine(0, "世界频道第二句");
    backend_->frame(1 / 60.f);
    ASSERT_TRUE(backend_->saveScreenshot(shot("chat_strip.png")));
    eng::SdlBackend::Pixels stripPx = backend_->readPixels();
    // The strip's last two lines are drawn in its message area.
    SDL_Rect area = pixelsOf(strip_->convertToWorldSpace({ChatPanel::kViewX, ChatPanel::kViewY}), ChatPanel::kViewW,
                             ChatPanel::kViewH);
    // The lower right corner of the message area serves as the background, so the count holds as
    // long as no text reaches that corner.
    Rgb stripBg = at(stripPx, area.x + area.w - 3, area.y + area.h - 3);
    EXPECT_GT(litPixels(stripPx, area, stripBg), 150) << "the strip's lines";

    click(strip_->convertToWorldSpace({ChatPanel::kViewX + 20, ChatPanel::kViewY + 20}));
    ChatLayer* w = ChatLayer::getInstance();
    ASSERT_NE(w, nullptr) << "a click on the strip opens the window";
    EXPECT_FALSE(strip_->isVisible());
    w->getInputBox()->insertText("大家好");
    w->onClickEmotion();
    ASSERT_NE(EmotionLayer::_curEmotionLayer, nullptr);
    // The picker is 200 high, so y 180 lies 20 below its top edge and the click lands in the upper
    // left cell. Its code is appended to the text already typed.
    click(EmotionLayer::_curEmotionLayer->convertToWorldSpace({20, 180}));
    EXPECT_EQ(w->getInputBox()->getText(), "大家好#表1#");
    for (int i = 0; i < 3; ++i) backend_->frame(1 / 60.f);
    ASSERT_TRUE(backend_->saveScreenshot(shot("chat_window.png")));
    eng::SdlBackend::Pixels px = backend_->readPixels();

    eng::Vec2 o = w->getOrigin();
    EXPECT_EQ(o, eng::Vec2(130, 35));
    // The frame is drawn over the whole window.
    SDL_Rect frame = pixelsOf(o, ChatLayer::kFrameW, ChatLayer::kFrameH);
    Rgb frameColour = at(px, frame.x + 5, frame.y + frame.h / 2);
    // Compares the channel sums of the frame and of a map point at x 20, which is left of the
    // window because that begins at x 130.
    EXPECT_NE(frameColour.r + frameColour.g + frameColour.b, at(px, 20, 270).r + at(px, 20, 270).g + at(px, 20, 270).b);
    // Seven tabs along the top, the first (综合) lit in another colour than the second.
    Rgb lit = at(px, pixelOf({o.x + 80, o.y + 408}).x + 20, pixelOf({o.x + 80, o.y + 408}).y - 8);
    Rgb plainTab = at(px, pixelOf({o.x + 170, o.y + 408}).x + 20, pixelOf({o.x + 170, o.y + 408}).y - 8);
    EXPECT_GT(std::abs(lit.r - plainTab.r) + std::abs(lit.g - plainTab.g) + std::abs(lit.b - plainTab.b), 30);
    // The three lines in the message view's upper part.
    SDL_Rect lines = pixelsOf({o.x + 27, o.y + 70 + 312 - 90}, 300, 90);
    Rgb viewBg = at(px, lines.x + lines.w + 200, lines.y + lines.h - 2);
    EXPECT_GT(litPixels(px, lines, viewBg), 600) << "three lines of text";
    // The picker above the input box, with its emotion cells drawn.
    SDL_Rect picker = pixelsOf({200, 81}, 400, 200);
    EXPECT_GT(litPixels(px, picker, frameColour), 4000) << "the picker's cells";
}

TEST_F(SdlSocialPanels, TheFriendsPanelOpensFromTheServersScriptWithItsRows) {
    enterMap();
    friendList({{1, kFriendOnline, "青云客", "今天也在线"}, {2, kFriendOnline, "白露", ""}, {3, 0, "远行人", "下线了"}});
    // The list is already stored by now; the script call is what opens the panel, which then fills
    // its rows from that list.
    serverRunsLocalFunction(0x10001);
    FriendLayer* p = FriendLayer::getInstance();
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; ++i) backend_->frame(1 / 60.f);
    ASSERT_TRUE(backend_->saveScreenshot(shot("friends.png")));
    eng::SdlBackend::Pixels px = backend_->readPixels();

    eng::Vec2 r = VisibleRect::right();
    // The background over the panel's box, unlike the map beside it.
    SDL_Rect panel = pixelsOf({640, r.y - 215}, 306, 430);
    Rgb frame = at(px, panel.x + 4, panel.y + panel.h / 2), map = at(px, panel.x - 30, panel.y + panel.h / 2);
    EXPECT_GT(std::abs(frame.r - map.r) + std::abs(frame.g - map.g) + std::abs(frame.b - map.b), 30) << "the background";
    // Three rows top down in the list, each with a name drawn; nothing below them.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The list's bottom is 165 below the middle, it is 320 high and a row takes 64. Row 0
        // therefore starts 91 above the middle, and its name box, 32 further up, covers 123 to 145
        // above it.
        SDL_Rect name = pixelsOf({653 + 90, r.y - 165 + 320 - 64 * (i + 1) + 32}, 100, 22);
        Rgb rowBg = at(px, name.x + name.w + 60, name.y + name.h - 1);
        EXPECT_GT(litPixels(px, name, rowBg), 40) << "a name";
    }
    // Three rows fill 192 of the 320 units and leave 128 free at the bottom; this box covers 10 to
    // 110 of those.
    SDL_Rect below = pixelsOf({653 + 10, r.y - 165 + 10}, 260, 100);
    EXPECT_LT(litPixels(px, below, at(px, below.x + 2, below.y + 2)), 20) << "only three rows";
    // The heads: two in colour, the offline one grey (its channels equal).
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        eng::Node* head = dynamic_cast<ContactItem*>(p->getTable()->cellAtIndex(i)->getChildByTag(FriendLayer::kRowTag))
                              ->getColourHead();
        // A node's position is relative to its parent, so the parent does the conversion.
        SDL_Point c = pixelOf(head->getParent()->convertToWorldSpace(head->getPosition()));
        Rgb h = at(px, c.x, c.y);
        // Friend 3 was sent with flags 0, so row 2 is the one expected to be grey. The tolerance
        // of 12 between neighbouring channels allows for small drawing differences.
        bool grey = std::abs(h.r - h.g) < 12 && std::abs(h.g - h.b) < 12;
        EXPECT_EQ(grey, i == 2) << h.r << "," << h.g << "," << h.b;
    }
    // The friends tab lit, unlike the other two.
    auto tabColour = [&](float x) { SDL_Point c = pixelOf({x, r.y + 170}); return at(px, c.x - 38, c.y + 11); };
    Rgb lit = tabColour(r.x - 251), plain = tabColour(r.x - 166);
    EXPECT_GT(std::abs(lit.r - plain.r) + std::abs(lit.g - plain.g) + std::abs(lit.b - plain.b), 30);
    // The two unlit tabs must match each other, which shows that the first differs through being
    // selected.
    Rgb third = tabColour(r.x - 81);
    EXPECT_LT(std::abs(third.r - plain.r) + std::abs(third.g - plain.g) + std::abs(third.b - plain.b), 10);
}

TEST_F(SdlSocialPanels, ThePrivateWindowOpensFromTheFriendsMenuWithAReceivedLineAndAnEcho) {
    enterMap();
    friendList({{1, kFriendOnline, "青云客", "今天也在线"}});
    // The line arrives while no private window is open, so it has to be kept and shown once the
    // window opens. Its first field is the id of the friend listed above.
    std::string line = WireBytes().i32(1).str16("青云客").str16("青云客:晚上一起组队吗？\n").i32(0).str32("").str();
    velmora_msgParse(0x1908, line.data(), static_cast<long>(line.size()));
    serverRunsLocalFunction(0x10001);
    FriendLayer* p = FriendLayer::getInstance();
    ASSERT_NE(p, nullptr);
    backend_->frame(1 / 60.f);
    eng::TableViewCell* row = p->getTable()->cellAtIndex(0);
    click(row->convertToWorldSpace({140, 32}));
    backend_->frame(1 / 60.f);
    auto* menu = dynamic_cast<QNMenu*>(p->getChildByTag(FriendLayer::kMenuTag));
    ASSERT_NE(menu, nullptr) << "a click on the row opens the contact menu";
    click(menu->getTable()->cellAtIndex(0)->convertToWorldSpace({50, 20}));
    for (int i = 0; i < 3; ++i) backend_->frame(1 / 60.f);
    MsgLayer* w = MsgLayer::getInstance();
    ASSERT_NE(w, nullptr) << "发送消息 opens the private window";
    EXPECT_EQ(FriendLayer::getInstance(), nullptr);
    w->getInputBox()->insertText("好的，八点见");
    // No server answer is fed in after this click, so the second line counted below has to be the
    // client's own echo.
    click(w->getSendButton()->convertToWorldSpace({38, 17}));
    for (int i = 0; i < 3; ++i) backend_->frame(1 / 60.f);
    ASSERT_TRUE(backend_->saveScreenshot(shot("private_msg.png")));
    eng::SdlBackend::Pixels px = backend_->readPixels();

    const eng::Vec2 c = VisibleRect::center();
    SDL_Rect frame = pixelsOf({c.x - 160, c.y - 190}, 320, 380);
    Rgb frameColour = at(px, frame.x + 3, frame.y + frame.h / 2), map = at(px, frame.x - 40, frame.y + frame.h / 2);
    EXPECT_GT(std::abs(frameColour.r - map.r) + std::abs(frameColour.g - map.g) + std::abs(frameColour.b - map.b), 30);
    // The head picture (the contact has a head value) and the name over its banner.
    SDL_Point head = pixelOf({c.x - 110, c.y + 135});
    Rgb headColour = at(px, head.x, head.y);
    EXPECT_GT(std::abs(headColour.r - frameColour.r) + std::abs(headColour.g - frameColour.g) +
                  std::abs(headColour.b - frameColour.b), 30) << "the head";
    // Two lines at the top of the 200-high conversation: the received one and the echo.
    SDL_Rect lines = pixelsOf({c.x - 148, c.y - 100 + 200 - 56}, 290, 54);
    // Taken 60 pixels below the two lines and close to the right edge, where the conversation is
    // still blank.
    Rgb viewBg = at(px, lines.x + lines.w - 2, lines.y + lines.h + 60);
    EXPECT_GT(litPixels(px, lines, viewBg), 500) << "two lines of text";
    SDL_Rect firstLine = pixelsOf({c.x - 148, c.y - 100 + 200 - 28}, 290, 26);
    SDL_Rect secondLine = pixelsOf({c.x - 148, c.y - 100 + 200 - 56}, 290, 26);
    EXPECT_GT(litPixels(px, firstLine, viewBg), 150);
    EXPECT_GT(litPixels(px, secondLine, viewBg), 150);
    SDL_Rect empty = pixelsOf({c.x - 148, c.y - 100 + 4}, 200, 80);
    EXPECT_LT(litPixels(px, empty, viewBg), 20) << "nothing below the two lines";
}

TEST_F(SdlSocialPanels, TheDetailsPanelOpensFromTheFriendsMenuWithItsSlotsAndValues) {
    enterMap();
    friendList({{1, kFriendOnline, "青云客", "今天也在线"}});
    serverRunsLocalFunction(0x10001);
    FriendLayer* p = FriendLayer::getInstance();
    ASSERT_NE(p, nullptr);
    backend_->frame(1 / 60.f);
    click(p->getTable()->cellAtIndex(0)->convertToWorldSpace({140, 32}));
    backend_->frame(1 / 60.f);
    auto* menu = dynamic_cast<QNMenu*>(p->getChildByTag(FriendLayer::kMenuTag));
    ASSERT_NE(menu, nullptr) << "a click on the row opens the contact menu";
    // Entry 1 of the contact menu asks for the details, where entry 0 opens the private window.
    // The panel is looked for after the answer below has been parsed.
    click(menu->getTable()->cellAtIndex(1)->convertToWorldSpace({50, 20}));
    backend_->frame(1 / 60.f);
    EXPECT_EQ(FriendLayer::getInstance(), nullptr) << "查看详情 closes the friends panel";
    // The server's answer to the details request.
    const std::string answer = social::detailsBody(social::player("青"));
    velmora_msgParse(0x151A, answer.data(), static_cast<long>(answer.size()));
    for (int i = 0; i < 3; ++i) backend_->frame(1 / 60.f);
    ASSERT_NE(FriendInfoLayer::getInstance(), nullptr);
    ASSERT_TRUE(backend_->saveScreenshot(shot("details.png")));
    eng::SdlBackend::Pixels px = backend_->readPixels();

    const eng::Vec2 m = VisibleRect::center();
    SDL_Rect frame = pixelsOf({m.x - 200, m.y - 225}, 400, 450);
    Rgb frameColour = at(px, frame.x + 4, frame.y + frame.h / 2), map = at(px, frame.x - 30, frame.y + frame.h / 2);
    EXPECT_GT(std::abs(frameColour.r - map.r) + std::abs(frameColour.g - map.g) + std::abs(frameColour.b - map.b), 30)
        << "the frame";
    // The eleven slots, each on its own picture (60 x 60) unlike the frame around it: its
    // middle and four points 22 from it, left, right, above and below.
    const eng::Vec2 slots[] = {{-130, -20}, {-130, 30}, {-130, 80}, {-130, 130}, {-130, 180}, {130, -20},
                               {130, 30},   {130, 80},  {130, 130}, {130, 180},  {0, 180}};
    // A slot reaches 30 from its middle, so points 22 away still lie 8 inside its edge. Sampling
    // five points per slot catches a picture that is shifted or too small, which the middle alone
    // would miss.
    for (const eng::Vec2& s : slots)
        for (const eng::Vec2& d : {eng::Vec2(0, 0), eng::Vec2(-22, 0), eng::Vec2(22, 0), eng::Vec2(0, 22), eng::Vec2(0, -22)}) {
            SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y) + " + " + std::to_string(d.x) + "," +
                         std::to_string(d.y));
            SDL_Point c = pixelOf(m + s + d);
            Rgb slot = at(px, c.x, c.y);
            EXPECT_GT(std::abs(slot.r - frameColour.r) + std::abs(slot.g - frameColour.g) +
                          std::abs(slot.b - frameColour.b), 30);
        }
    // Every caption and its value drawn where they stand.
    const eng::Vec2 labels[] = {{-30, -30},   {30, -30},   {-30, -60},   {30, -60},   {-30, -90},  {30, -90},
                                {-120, -120}, {-50, -120}, {50, -120},   {120, -120}, {-120, -150}, {-50, -150},
                                {50, -150},   {120, -150}, {-120, -180}, {-50, -180}, {50, -180},  {120, -180}};
    for (const eng::Vec2& l : labels) {
        SCOPED_TRACE(std::to_string(l.x) + "," + std::to_string(l.y));
        // Centres a 20 x 18 box on the label's point: for (-30, -30) it covers x -40 to -20 and y
        // -39 to -21 from the panel's middle. More than 20 of its 360 pixels must differ from the
        // frame.
        EXPECT_GT(litPixels(px, pixelsOf(m + l - eng::Vec2(10, 9), 20, 18), frameColour), 20);
    }
}
