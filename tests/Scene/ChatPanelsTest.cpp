// The chat strip and window: what they show, how they open and close, the shared input and
// send channels, and the frames a sent text becomes (by channel, battle and view). The
// emotion picker: placement, codes inserted, closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Net/MapBattleFixture.h"
#include "Net/velmora_chat.h"
#include "Scene/BattleLayer.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Scene/EmotionLayer.h"
#include "Util/VisibleRect.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Menu.h"
#include "eng/Scene.h"
#include "gui/QNButton.h"
#include "gui/QNMenu.h"
#include "gui/QNRichEdit.h"
#include "gui/QNRichTextScrollView.h"
#include "gui/QNTableView.h"
#include "gui/RichText.h"
#include "../gui/MarkupBuilder.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "support/AllocationReport.h"

#include "PanelElements.h"
#include "SocialFixture.h"

namespace {
using namespace social;

// ---- views -------------------------------------------------------------------------------

using ChatPanels = ChatFixture;

// Both strips exist before the first line arrives, so their text can only come from the refresh
// that each new line causes. Three lines on three channels leave the last two, and "one" has to
// drop out.
TEST_F(ChatPanels, TheStripShowsTheLastTwoLinesOfAllChannelsAndEveryNewLineRefreshesIt) {
    ChatPanel* a = addStrip();
    ChatPanel* b = addStrip(Vec2(300, 10));
    EXPECT_EQ(a->getShownLength(), 0);
    line(3, "one");
    line(0, "two");
    line(4, "three");
    for (ChatPanel* s : {a, b}) {
        SCOPED_TRACE(s == a ? "first" : "second");
        EXPECT_EQ(std::string(s->getMessageView()->getRichText()->getMarkup()).find("one"), std::string::npos);
        // The nine characters compared are exactly "two\nthree"; what follows them is left open.
        EXPECT_EQ(s->getMessageView()->getRichText()->getMarkup().substr(0, 9), "two\nthree");
    }
}

TEST_F(ChatPanels, TheWindowStartsOnAllWithTwentyLinesAndATabShowsOneChannelScrolledToTheEnd) {
    // Odd numbers go to channel 3 as "scene", even ones to channel 0 as "world". The last twenty
    // of all are 30 to 49, so the view opens with world30; the last twenty of channel 3 are the
    // odd numbers 11 to 49, so its tab opens with scene11.
    for (int i = 0; i < 50; ++i) line(i % 2 ? 3 : 0, (i % 2 ? "scene" : "world") + std::to_string(i));
    ChatPanel* strip = addStrip();
    ChatLayer* w = openWindow(strip);
    ASSERT_NE(w, nullptr);
    const std::string& all = w->getMessageView()->getRichText()->getMarkup();
    EXPECT_EQ(all.find("scene29\n"), std::string::npos);
    EXPECT_EQ(all.substr(0, 8), "world30\n");
    // 312 is the height of the view. An offset of 312 minus the content's height lines the
    // content's top up with the view's top; an offset of 0 would show its end.
    EXPECT_FLOAT_EQ(w->getMessageView()->getContentOffset().y,
                    312 - w->getMessageView()->getContainer()->getContentSize().height)
        << "built with its lines, shown from the top";
    // The tab row: seven tabs, "综合" lit.
    for (int tag = 0; tag <= 6; ++tag) ASSERT_NE(w->getButtonMenu()->getChildByTag(tag), nullptr) << tag;

    auto* sceneTab = static_cast<QNButton*>(w->getButtonMenu()->getChildByTag(3));
    // The tap lands half way across the tab and 5 pixels above its lower edge, and goes through
    // the real touch path.
    eng::headless::tap(sceneTab->convertToWorldSpace(Vec2(sceneTab->getContentSize().width / 2, 5)));
    eng::headless::step();
    EXPECT_EQ(w->getChannel(), 3);
    const std::string& scenes = w->getMessageView()->getRichText()->getMarkup();
    EXPECT_EQ(scenes.find("world"), std::string::npos);
    EXPECT_EQ(scenes.substr(0, 8), "scene11\n");
    EXPECT_EQ(scenes.find("scene9\n"), std::string::npos);
    EXPECT_NE(scenes.find("scene49"), std::string::npos);
    EXPECT_GE(w->getMessageView()->getContentOffset().y, -0.5f) << "the last line at the bottom";

    // A line of another channel leaves the filtered view as it was.
    std::string before = scenes;
    line(0, "late world");
    EXPECT_EQ(w->getMessageView()->getRichText()->getMarkup(), before);
}

// Choosing a channel without lines must also wipe what the former tab showed, here the world line.
TEST_F(ChatPanels, AnEmptyChannelClearsTheView) {
    line(0, "world line");
    ChatLayer* w = openWindow(addStrip());
    ASSERT_NE(w, nullptr);
    // The handler reads the channel from the tag of the item it is given, so passing the tab with
    // tag 5 equals a tap on it.
    w->onClickChannel(w->getButtonMenu()->getChildByTag(5));
    EXPECT_EQ(w->getShownLength(), 0);
    EXPECT_EQ(w->getMessageView()->getRichText()->getMarkup(), "");
}

TEST_F(ChatPanels, ATapOnTheMessageAreaOpensTheWindowAndHidesOnlyThatStrip) {
    ChatPanel* a = addStrip();
    // Placed 200 higher than the first strip, which is 100 tall, so the two do not overlap and a
    // tap can only mean one of them.
    ChatPanel* b = addStrip(Vec2(0, 200));
    // Outside the message area (the send button's corner) nothing opens.
    eng::headless::tap(a->convertToWorldSpace(Vec2(ChatPanel::kViewX - 5, ChatPanel::kViewY + 10)));
    eng::headless::step();
    EXPECT_EQ(ChatLayer::getInstance(), nullptr);
    ChatLayer* w = openWindow(a);
    ASSERT_NE(w, nullptr);
    // The window hangs in the scene and not in the strip; as a child of the strip it would be
    // hidden along with it.
    EXPECT_EQ(w->getParent(), static_cast<eng::Node*>(scene->getScene()));
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    // A hidden strip takes no touch.
    eng::headless::tap(a->convertToWorldSpace(Vec2(ChatPanel::kViewX + 10, ChatPanel::kViewY + 10)));
    eng::headless::step();
    // Still the same window: the tap on the hidden strip's place neither opened a second one nor
    // replaced the first.
    EXPECT_EQ(ChatLayer::getInstance(), w);
}

TEST_F(ChatPanels, TextTypedInTheWindowShowsInEveryStripWhenItClosesAndAllStripsShow) {
    ChatPanel* a = addStrip();
    ChatPanel* b = addStrip(Vec2(0, 200));
    // Hidden by hand before the window opens, to show that closing brings back every strip and not
    // just the one that was tapped.
    b->setVisible(false);
    ChatLayer* w = openWindow(a);
    ASSERT_NE(w, nullptr);
    type(w->getInputBox(), "你好");
    // The shared text follows while typing; the strips' own boxes take it over when the window
    // closes.
    EXPECT_EQ(ChatPanel::_textvalue, "你好");
    w->onClickClose();
    eng::headless::step();
    EXPECT_EQ(ChatLayer::getInstance(), nullptr);
    for (ChatPanel* s : {a, b}) {
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(s->getInputBox()->getText(), "你好");
    }
}

TEST_F(ChatPanels, TheStripsElementsStandWhereTheLayoutPutsThem) {
    ChatPanel* strip = addStrip();
    const Vec2 corner(0, 0), centre(0.5f, 0.5f);
    EXPECT_EQ(strip->getContentSize(), eng::Size(600, 100));
    // Each row gives name, picture, position, size, anchor and z-order, with kInMenu in place of
    // the z-order for elements that sit in the strip's menu.
    panelelements::expectElements(strip, {
        {"background", "gui/frame_6.png", {0, 0}, {433, 95}, corner, 0},
        {"input background", "gui/bg_edit.png", {0, 0}, {433, 40}, corner, 0},
        {"send channel", "gui/sbtn_blue.png", {30, 19}, {50, 34}, centre, panelelements::kInMenu},
        {"speaker", "gui/btn_speaker.png", {35, 63}, {}, centre, panelelements::kInMenu},
        {"send", "gui/sbtn_yellow.png", {406, 19}, {50, 34}, centre, panelelements::kInMenu},
    });
    const eng::Menu* menu = panelelements::menuOf(strip);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getLocalZOrder(), 1);
    EXPECT_EQ(strip->getInputBox()->getPosition(), Vec2(60, 3));
    EXPECT_EQ(strip->getInputBox()->getContentSize(), eng::Size(200, 34));
    // The send-channel menu hangs from the button's top left, five entries of its height.
    strip->onClickInputChannel();
    auto* channels = dynamic_cast<QNMenu*>(strip->getChildByTag(ChatPanel::kChannelMenuTag));
    ASSERT_NE(channels, nullptr);
    // Five entries of the button's height, 5 x 34 = 170, at the button's width of 50.
    EXPECT_EQ(channels->getContainer()->getContentSize(), eng::Size(50, 170));
    // The button is centred on (30, 19) and measures 50 x 34, so its top left is (30 - 25, 19 +
    // 17) = (5, 36).
    EXPECT_EQ(channels->getContainer()->getPosition(), Vec2(5, 36));
    EXPECT_EQ(channels->getItems().size(), 5u);
    // One above the button menu at z 1, so the open list covers the buttons.
    EXPECT_EQ(channels->getLocalZOrder(), 2);
}

TEST_F(ChatPanels, AStripsCaptionNamesTheSharedChannelItWillSendOn) {
    struct Case {
        int channel;
        const char* caption;
    } cases[] = {{0, "世界"}, {3, "场景"}, {5, "队伍"}, {1, "喇叭"}, {4, "帮派"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The shared channel is set before the strip is made, as a new strip takes its caption
        // from it. A fresh strip is added for each case and the newest is the one looked at.
        ChatPanel::_sendChannel = c.channel;
        EXPECT_TRUE(captionSays(addStrip()->getChannelButton(), c.caption)) << captionOf(strips.back()->getChannelButton());
    }
}

// ---- sending -----------------------------------------------------------------------------

using ChatSending = ChatFixture;

// One way for a text to go: the channel, whether a battle runs and whether it comes from the
// window or a strip, then the message code and body expected on the wire.
struct RouteCase {
    int channel;
    bool battle;
    bool window;
    int code;
    std::string body;
};

// A battle reroutes only channels 3 and 5, to message 0x1209, where a marker tells where the text
// came from: 0 and 1 from the window, 3 and 5 from a strip. Channels 0, 1 and 4 go out as 0x1A03
// with their number in the body, battle or not.
TEST_F(ChatSending, EachChannelGoesByItsMessageAndMarker) {
    const std::string t = "hi";
    auto sceneMsg = WireBytes().i32(mapfixture::kMapId).u8(mapfixture::kLine).i32(mapfixture::kMeId).str8(t).str();
    auto teamMsg = WireBytes().i32(mapfixture::kMeId).str8(t).str();
    auto other = [&](int ch) { return WireBytes().i32(ch).i32(mapfixture::kMeId).str16(t).str(); };
    // 900 and 15 are the battle id and own slot with which the battle is started below, and both
    // have to match.
    auto fight = [&](int marker) { return WireBytes().i32(900).u8(15).u8(marker).str16(t).str(); };
    std::vector<RouteCase> cases;
    // Every pairing of battle and view is built, five channels in each, so twenty routes are
    // tried.
    for (bool battle : {false, true})
        for (bool window : {false, true}) {
            cases.push_back({3, battle, window, battle ? 0x1209 : 0x1A01, battle ? fight(window ? 0 : 3) : sceneMsg});
            cases.push_back({5, battle, window, battle ? 0x1209 : 0x1A09, battle ? fight(window ? 1 : 5) : teamMsg});
            for (int ch : {0, 1, 4}) cases.push_back({ch, battle, window, 0x1A03, other(ch)});
        }
    for (const RouteCase& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + (c.battle ? " battle" : "") + (c.window ? " window" : " strip"));
        BattleLayer* b = c.battle ? startBattle(900, 15) : nullptr;
        size_t before = peer.frames().size();
        EXPECT_EQ(ChatPanel::sendChat(t, c.channel, c.window), 0);
        auto got = sent(before, 1);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], plain(c.code, c.body));
        // The routing depends on a running battle, so this one has to go before the next case.
        if (b) b->removeFromParent();
    }
}

TEST_F(ChatSending, TheStripAndTheWindowButtonsSendOnTheirOwnChannelsAndKeepTheText) {
    ChatPanel* strip = addStrip();
    // Writing the shared text does not by itself change a strip's box; updateInputField() carries
    // it over.
    ChatPanel::_textvalue = "again";
    strip->updateInputField();
    // The window's channel menu: "世界" (entry 1).
    ChatLayer* w = openWindow(strip);
    ASSERT_NE(w, nullptr);
    w->onClickInputChannel();
    ASSERT_NE(w->getChildByTag(ChatLayer::kChannelMenuTag), nullptr);
    // Entry 1 of the menu is channel 0; the number is a place in the list, not a channel.
    w->onChangeChannel(1);
    EXPECT_EQ(w->getChildByTag(ChatLayer::kChannelMenuTag), nullptr);
    EXPECT_TRUE(captionSays(w->getChannelButton(), "世界"));
    EXPECT_EQ(ChatPanel::_sendChannel, 3) << "the strips keep their channel";

    size_t before = peer.frames().size();
    // Sent twice in a row, because sending must neither empty the box nor alter the text.
    w->onClickSend();
    w->onClickSend();
    strip->onClickSend();
    auto got = sent(before, 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], plain(0x1A03, WireBytes().i32(0).i32(mapfixture::kMeId).str16("again").str()));
    EXPECT_EQ(got[1], got[0]) << "sending again sends the same text";
    // Bytes 4 and 5 of a frame hold the message code. The strip still sends on channel 3, so its
    // frame is a scene message while the window's two went to the world.
    EXPECT_EQ(got[2].substr(4, 2), WireBytes().u16(0x1A01).str());
    EXPECT_EQ(w->getInputBox()->getText(), "again");
    EXPECT_EQ(ChatPanel::_textvalue, "again");
}

TEST_F(ChatSending, TheChannelMenuMapsEntriesToChannelsAndIgnoresOthers) {
    ChatPanel* strip = addStrip();
    struct Case {
        int entry;
        int channel;
        const char* caption;
    } cases[] = {{0, 3, "场景"}, {1, 0, "世界"}, {2, 4, "帮派"}, {3, 5, "队伍"}, {4, 1, "喇叭"}, {5, 1, "喇叭"}, {-1, 1, "喇叭"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        strip->onClickInputChannel();
        ASSERT_NE(strip->getChildByTag(ChatPanel::kChannelMenuTag), nullptr);
        strip->onChangeChannel(c.entry);
        EXPECT_EQ(ChatPanel::_sendChannel, c.channel);
        EXPECT_TRUE(captionSays(strip->getChannelButton(), c.caption));
        EXPECT_EQ(strip->getChildByTag(ChatPanel::kChannelMenuTag), nullptr);
    }
}

// Each refusal returns -1 and puts nothing on the wire. Channels 2 and 6 have tabs to read but
// cannot be sent on.
TEST_F(ChatSending, NothingGoesWithoutTextOrMainRoleOrForAViewOnlyChannel) {
    EXPECT_EQ(ChatPanel::sendChat("", 0, true), -1);
    EXPECT_EQ(ChatPanel::sendChat("\x01\x02", 0, true), -1) << "only control bytes";
    EXPECT_EQ(ChatPanel::sendChat("x", 2, true), -1);
    EXPECT_EQ(ChatPanel::sendChat("x", 6, false), -1);
    // Done last, since every later send would be refused for want of a role and hide the reason a
    // case is meant to test.
    GlobalData::freeMainRole();
    EXPECT_EQ(ChatPanel::sendChat("x", 0, true), -1);
    EXPECT_EQ(framesSettled(), 0u);
}

// Limits count bytes, not characters. A text is filled up piece by piece, where a whole emotion
// code is one piece and so is a whole character, and the first piece that does not fit ends it.
// For "#表12#" that is 1 + 3 + 2 + 1 = 7 bytes: after 121 letters it would end at 128, one past
// 127, so all of it goes.
TEST_F(ChatSending, LongTextsAreCutAtCharactersAndNeverInsideAnEmotionCode) {
    const std::string han = "中";  // three bytes
    auto rep = [](const std::string& s, size_t n) {
        std::string r;
        for (size_t i = 0; i < n; ++i) r += s;
        return r;
    };
    struct Case {
        const char* name;
        std::string text;
        size_t cap;
        std::string expected;
    } cases[] = {
        {"team at 127", rep("a", 127), 127, rep("a", 127)},
        {"team at 128", rep("a", 128), 127, rep("a", 127)},
        {"scene at 255", rep("a", 255), 255, rep("a", 255)},
        {"scene at 256", rep("a", 256), 255, rep("a", 255)},
        {"a character across the cap", rep("a", 126) + han, 127, rep("a", 126)},
        {"a character that fits", rep("a", 124) + han, 127, rep("a", 124) + han},
        {"an emotion code across the cap", rep("a", 121) + "#表12#", 127, rep("a", 121)},
        {"an emotion code at the cap", rep("a", 120) + "#表1#", 127, rep("a", 120) + "#表1#"},
        {"control bytes dropped", "a\nb\tc\x1f" "d", 127, "abcd"},
        {"a lone # cut as a character", rep("a", 125) + "#表", 127, rep("a", 125) + "#"},
        {"#表# without digits is no code", rep("a", 124) + "#表#", 127, rep("a", 124) + "#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChatPanel::cutForSending(c.text, c.cap), c.expected);
    }
    // On the wire: the team message carries the cut text; the input keeps the whole one.
    ChatPanel* strip = addStrip();
    ChatPanel::_sendChannel = 5;
    // 121 letters, a code of 7 bytes and 4 more letters. The cut falls before the code, and the
    // tail behind it is not pulled forward to fill the gap.
    std::string whole = rep("a", 121) + "#表12#" + "tail";
    strip->getInputBox()->setRichText(whole);
    size_t before = peer.frames().size();
    strip->onClickSend();
    auto got = sent(before, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], plain(0x1A09, WireBytes().i32(mapfixture::kMeId).str8(rep("a", 121)).str()));
    // Cutting works on what is sent; the player's own text stays as typed.
    EXPECT_EQ(strip->getInputBox()->getText(), whole);
    // Scene texts up to 255 bytes: a code ending at byte 256 goes whole.
    before = peer.frames().size();
    // 249 + 7 = 256 is one byte past the scene limit of 255, so the code is left out entirely and
    // the 249 letters go alone.
    EXPECT_EQ(ChatPanel::sendChat(rep("s", 249) + "#表12#", 3, false), 0);
    got = sent(before, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], plain(0x1A01, WireBytes().i32(mapfixture::kMapId).u8(mapfixture::kLine).i32(mapfixture::kMeId)
                                        .str8(rep("s", 249)).str()));
    // A longer scene text goes as its first 255 bytes.
    before = peer.frames().size();
    // Plain letters have no piece to protect, so the text is filled right up to 255, the most a
    // one-byte length can tell.
    EXPECT_EQ(ChatPanel::sendChat(rep("t", 300), 3, false), 0);
    got = sent(before, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], plain(0x1A01, WireBytes().i32(mapfixture::kMapId).u8(mapfixture::kLine).i32(mapfixture::kMeId)
                                        .str8(rep("t", 255)).str()));
    // World texts go up to 1024 bytes.
    before = peer.frames().size();
    EXPECT_EQ(ChatPanel::sendChat(rep("b", 2000), 0, true), 0);
    got = sent(before, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], plain(0x1A03, WireBytes().i32(0).i32(mapfixture::kMeId).str16(rep("b", 1024)).str()));
}

// ---- links in player text -------------------------------------------------------------

namespace links {
// Writes the low n bytes of v, highest first: be(0x1234, 2) gives the bytes 12 34. n may be at
// most 4, as a shift by 32 or more is undefined for a 32-bit value.
std::string be(uint32_t v, int n) {
    std::string s;
    for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// A two-byte tag, a four-byte length and then the value; the length counts the value alone, not
// these six bytes.
std::string item(int tag, const std::string& value) { return be(tag, 2) + be(static_cast<uint32_t>(value.size()), 4) + value; }
// The value is always 24 bytes long: the code and one argument of four bytes each, then sixteen
// zero bytes.
std::string localFunc(uint32_t code, uint32_t a) { return item(21, be(code, 4) + be(a, 4) + std::string(16, '\0')); }
// Send a frame, open a window, leave the game, then replay voice 5.
const std::string kScript = item(10, be(0x1234, 2) + be(0, 2)) + item(12, std::string(8, '\0')) +
                            localFunc(LOCALFUNC_EXIT_GAME, 0) + localFunc(LOCALFUNC_PLAY_SPEECH, 5);
std::string linkLine() { return gui_test::MarkupBuilder().text("听").linkBegin(kScript).text("语音").linkEnd().str(); }

// Kept outside the fixture because the recording functions capture nothing. It outlives a test, so
// SetUp() empties it.
std::vector<std::string> g_calls;
} // namespace links

// Swaps the local actions a script can start for recorders, so that a script asking to leave the
// game only adds a name to the list. What ran, and in which order, can then be compared as a
// whole.
class ChatLinks : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        links::g_calls.clear();
        init_svrctrl();
        TlvLocalActions& a = Tlv_localActions();
        a.exitGame = [] { links::g_calls.push_back("exitGame"); };
        a.stopPlayingRecord = [] { links::g_calls.push_back("stopPlayingRecord"); };
        a.playSpeechById = [](int id) {
            links::g_calls.push_back("playSpeechById " + std::to_string(id));
            return true;
        };
    }
    void TearDown() override {
        // The actions are shared by the process, so the usual ones are restored before the base
        // fixture is taken down.
        Tlv_resetLocalActions();
        init_svrctrl();
        ChatFixture::TearDown();
    }
    // Taps the middle of the first link's first node, so the text must be in the running scene and
    // already laid out. A failed assertion leaves only this helper; the calling test goes on and
    // fails on its own checks.
    static void touchLink(RichText* text) {
        ASSERT_FALSE(text->getLinks().empty());
        eng::Node* n = text->getLinks()[0].nodes.at(0);
        eng::headless::tap(n->convertToWorldSpace(Vec2(n->getContentSize().width / 2, n->getContentSize().height / 2)));
        eng::headless::step();
    }
};

// The link holds four items, yet in a player's line only the voice item may act, first stopping
// what plays and then starting voice 5. Frame, window and leaving the game must all stay away, or
// a chat line could make another player's client do them.
TEST_F(ChatLinks, ALinkInAChatLineOnlyReplaysItsVoiceInTheWindowAndTheStrip) {
    ChatPanel* strip = addStrip();
    mapfixture::parse(0x1A04, chatLine(0, links::linkLine()));
    size_t before = peer.frames().size();
    touchLink(strip->getMessageView()->getRichText());
    EXPECT_EQ(links::g_calls, (std::vector<std::string>{"stopPlayingRecord", "playSpeechById 5"}));

    links::g_calls.clear();
    ChatLayer* w = openWindow(addStrip(Vec2(0, 300)));
    ASSERT_NE(w, nullptr);
    touchLink(w->getMessageView()->getRichText());
    EXPECT_EQ(links::g_calls, (std::vector<std::string>{"stopPlayingRecord", "playSpeechById 5"}));
    // The frames are counted once they have settled, so a late one would still be noticed.
    EXPECT_EQ(framesSettled(), before) << "no frame goes out";
}

// The counterpart to the chat line: the same bytes in a text made directly run all the way, in the
// order of the script. This shows that the limit belongs to chat lines and not to the script
// reader.
TEST_F(ChatLinks, TheSameScriptInAServerTextRunsWhole) {
    // The length is handed over with the pointer, so the text does not depend on a closing zero
    // byte.
    RichText* text = RichText::create(links::linkLine().data(), static_cast<int>(links::linkLine().size()));
    text->setPosition(300, 300);
    scene->addChild(text, 20);
    eng::headless::step();
    size_t before = peer.frames().size();
    touchLink(text);
    EXPECT_EQ(links::g_calls, (std::vector<std::string>{"exitGame", "stopPlayingRecord", "playSpeechById 5"}));
    auto got = framesAfter(before, 1);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].substr(4, 2), links::be(0x1234, 2)) << "item 10's frame";
    text->removeFromParent();
}

// ---- emotion picker ----------------------------------------------------------------------

using EmotionPicker = ChatFixture;

TEST_F(EmotionPicker, OpensJustAboveTheWindowsInputBox) {
    ChatLayer* w = openWindow(addStrip());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getOrigin(), Vec2(130, 35));
    w->onClickEmotion();
    ASSERT_NE(EmotionLayer::_curEmotionLayer, nullptr);
    EXPECT_EQ(EmotionLayer::_curEmotionLayer->getParent(), w);
    // The position is in the window's own space, as the picker is its child: 70 right of and 46
    // above the window's origin at (130, 35).
    EXPECT_EQ(EmotionLayer::_curEmotionLayer->getPosition(), Vec2(200, 81));
}

// The picker is 400 x 200 on a screen of 960 x 540 and moves by its own size until it no longer
// reaches the edge. From y 700 it goes to 500, whose top at 700 is still too high, and then to
// 300. From x 560 the right edge would be exactly 960, which already counts as reaching it, so it
// moves to 160.
TEST_F(EmotionPicker, StaysOnScreenInWholeSteps) {
    struct Case {
        Vec2 at, placed;
    } cases[] = {
        {{200, 81}, {200, 81}},
        {{100, 339}, {100, 339}},   // its top at 539, below the visible top 540
        {{100, 340}, {100, 140}},   // reaches the top: one step down
        {{100, 700}, {100, 300}},   // two steps
        {{100, -50}, {100, 0}},     // never below 0
        {{559, 10}, {559, 10}},
        {{560, 10}, {160, 10}},     // reaches the right edge: one step left
        {{1000, 10}, {200, 10}},    // two steps
        {{-30, 10}, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        EmotionLayer* p = EmotionLayer::create(c.at, nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getPosition(), c.placed);
    }
}

// A tap on a cell appends its code and leaves the picker open, so several can be put in one after
// another.
TEST_F(EmotionPicker, CellsAppendTheirCodesAndAnOutsideTouchClosesWithoutInserting) {
    ChatLayer* w = openWindow(addStrip());
    ASSERT_NE(w, nullptr);
    w->onClickEmotion();
    EmotionLayer* p = EmotionLayer::_curEmotionLayer;
    ASSERT_NE(p, nullptr);
    eng::headless::step();
    // First cell (top left), three times.
    Vec2 first = p->convertToWorldSpace(Vec2(20, 200 - 20));
    for (int i = 0; i < 3; ++i) {
        eng::headless::tap(first);
        eng::headless::step();
    }
    // Each code keeps both of its # signs, so neighbours meet as ## and stay separate.
    EXPECT_EQ(w->getInputBox()->getText(), "#表1##表1##表1#");
    EXPECT_EQ(ChatPanel::_textvalue, "#表1##表1##表1#") << "the box's listener shares the text";
    // The last cell, after scrolling to the bottom.
    p->getGrid()->setContentOffset(Vec2(0, 0));
    eng::headless::step();
    // With the grid at its lower end, the point 20 pixels in from the bottom right corner lies in
    // the last cell, number 60.
    eng::headless::tap(p->convertToWorldSpace(Vec2(400 - 20, 20)));
    eng::headless::step();
    EXPECT_EQ(w->getInputBox()->getText(), "#表1##表1##表1##表60#");
    // Outside: closes, inserts nothing; a new tap on the button opens a fresh one.
    eng::headless::tap(Vec2(800, 300));
    eng::headless::step();
    eng::headless::step();
    EXPECT_EQ(EmotionLayer::_curEmotionLayer, nullptr);
    EXPECT_EQ(w->getInputBox()->getText(), "#表1##表1##表1##表60#");
    w->onClickEmotion();
    // Closing cleared the shared pointer, so the button builds a new picker instead of finding the
    // old one still registered.
    EXPECT_NE(EmotionLayer::_curEmotionLayer, nullptr);
    EXPECT_EQ(EmotionLayer::_curEmotionLayer->getParent(), w);
}

// The parent stands at (300, 100) and the picker at (10, 10) inside it, so on screen it covers x
// from 310 to 710 and y from 110 to 310. Comparing raw screen points with the picker's own
// position would get both taps wrong.
TEST_F(EmotionPicker, TheOutsideTestUsesTheParentsSpace) {
    auto* parent = eng::Node::create();
    parent->setPosition(300, 100);
    scene->addChild(parent, 50);
    EmotionLayer* p = EmotionLayer::create(Vec2(10, 10), nullptr);
    ASSERT_NE(p, nullptr);
    parent->addChild(p);
    eng::headless::step();
    eng::headless::tap(Vec2(300 + 20, 100 + 20));  // inside, in the parent's space
    eng::headless::step();
    eng::headless::step();
    // The tap at (320, 120) hit the picker, so it has to be open still, and the very same one.
    EXPECT_EQ(EmotionLayer::_curEmotionLayer, p);
    eng::headless::tap(Vec2(20, 20));  // inside in screen space only
    eng::headless::step();
    eng::headless::step();
    EXPECT_EQ(EmotionLayer::_curEmotionLayer, nullptr);
    // The parent was added by this test and would otherwise stay in the scene.
    parent->removeFromParent();
}

} // namespace
