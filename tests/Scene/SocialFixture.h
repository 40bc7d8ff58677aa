#pragma once
// The social panels' test scene: a game scene running with the main role (id 1 on map 12,
// line 2), the placeholder pictures on the search path, a loopback server that records
// the frames the client sends, and the chat state emptied before and after each test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../Net/MapBattleFixture.h"
#include "Net/velmora_chat.h"
#include "Scene/BattleLayer.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "gui/QNButton.h"
#include "gui/QNRichEdit.h"
#include "gui/RichText.h"

namespace social {
using support::WireBytes;
using eng::Vec2;

// 0x1A04 as the server writes it: channel, a byte, sender, no roll text, the text, a tail.
inline std::string chatLine(int channel, const std::string& text) {
    return WireBytes().i32(channel).u8(0).i32(55).str16("").str16(text).i32(1).i32(2).u16(3).u16(4).str();
}
// A plain frame as it reaches the server.
inline std::string plain(int code, const std::string& body) {
    return WireBytes().i32(static_cast<int64_t>(body.size() + 2)).u16(code).raw(body).str();
}
// The server's script (0x0001) running one local function, through the dispatcher.
inline void serverRunsLocalFunction(int code, int a = 0) {
    Tlv_callFunCode call(code, a, 0, 0, 0, 0);
    char* script = call.getTlvData();
    std::string s(script, static_cast<size_t>(call.getTlvDatalen()));
    VELMORA_FREE(script);
    mapfixture::parse(0x0001, WireBytes().u16(0).i32(static_cast<int>(s.size())).raw(s).str());
}
// A 0x151A details answer: the nine texts in wire order, the friend figure, one entry per
// script.
struct Details {
    std::vector<std::string> texts;
    int32_t friends = 0;
    std::vector<std::string> scripts;
};
inline std::string detailsBody(const Details& d) {
    WireBytes w;
    w.u16(1).i32(2).i32(d.friends).u16(3);
    for (const std::string& t : d.texts) w.str16(t);
    w.u16(static_cast<int>(d.scripts.size()));
    for (const std::string& s : d.scripts) w.u16(7).i32(8).str16(s);
    return w.str();
}
// Every text names its field after the player's tag ("甲等级", "甲编号", ...).
inline Details player(const std::string& tag, std::vector<std::string> scripts = {}) {
    Details d;
    for (const char* field : {"等级", "编号", "三", "门派", "帮派", "师父", "配偶", "称号", "心情"})
        d.texts.push_back(tag + field);
    d.friends = 12;
    d.scripts = std::move(scripts);
    return d;
}
inline std::string captionOf(QNButton* b) { return b && b->getCaption() ? b->getCaption()->getMarkup() : ""; }
inline bool captionSays(QNButton* b, const std::string& text) { return captionOf(b).find(text) != std::string::npos; }

class ChatFixture : public ::testing::Test {
protected:
    void SetUp() override {
        me = new VelmoraRole;  // autoreleased; the global state keeps it
        me->isMainRole = 1;
        me->roleId = mapfixture::kMeId;
        me->mapId = mapfixture::kMapId;
        GlobalData::setMainRole(me);
        GlobalData::setCurLine(mapfixture::kLine);
        VisibleRect::reset();
        savedPaths = eng::FileUtils::getInstance()->getSearchPaths();
#ifdef VELMORA_PLACEHOLDERS
        // Buttons need their pictures to have a size that touches can reach.
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
        scene = GameScene::create();
        eng::Director::getInstance()->runWithScene(scene->getScene());
        eng::headless::step();
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
        velmora_chat_deinit();
        ChatPanel::_textvalue.clear();
        ChatPanel::_sendChannel = 3;
    }
    void TearDown() override {
        if (ChatLayer::getInstance()) ChatLayer::getInstance()->removeFromParent();
        for (auto* s : strips) s->removeFromParent();
        strips.clear();
        eng::headless::step();
        velmora_chat_deinit();
        ChatPanel::_textvalue.clear();
        ChatPanel::_sendChannel = 3;
        eng::FileUtils::getInstance()->setSearchPaths(savedPaths);
        NetManager::g_close();
        scene.reset();
        GlobalData::freeMainRole();
    }
    std::vector<std::string> framesAfter(size_t before, size_t n) {
        peer.waitForFrames(before + n);
        auto all = peer.frames();
        return {all.begin() + static_cast<long>(std::min(before, all.size())), all.end()};
    }
    size_t framesSettled() {
        support::pumpFor(150);
        return peer.frames().size();
    }
    ChatPanel* addStrip(Vec2 at = Vec2(0, 10)) {
        ChatPanel* s = ChatPanel::create();
        EXPECT_NE(s, nullptr);
        s->setPosition(at);
        scene->addChild(s, 8);
        strips.push_back(s);
        return s;
    }
    void line(int channel, const std::string& text) { mapfixture::parse(0x1A04, chatLine(channel, text)); }
    ChatLayer* openWindow(ChatPanel* strip) {
        eng::headless::tap(strip->convertToWorldSpace(Vec2(ChatPanel::kViewX + 10, ChatPanel::kViewY + 10)));
        eng::headless::step();
        return ChatLayer::getInstance();
    }
    // Types into a box as the keyboard does.
    static void type(QNRichEdit* box, const std::string& text) { box->insertText(text); }
    BattleLayer* startBattle(int battleId, int slot) {
        auto* b = new BattleLayer;
        b->battleId = battleId;
        b->mySlot = slot;
        scene->addChild(b, 5, GameScene::kBattleLayerTag);
        return b;
    }
    std::vector<std::string> sent(size_t before, size_t n) { return framesAfter(before, n); }
    std::vector<ChatPanel*> strips;
    VelmoraRole* me = nullptr;
    eng::RefPtr<GameScene> scene;
    LoopbackPeer peer;
    std::vector<std::string> savedPaths;
};
} // namespace social
