/*
 * Hands raw message bodies to velmora_msgParse under a message code and checks each route by its
 * effect: windows and boxes on the scene, the send buffer, global values, role flags, speech
 * bubbles and the world message list. The Dispatch tests run on the script fixture's scene. The
 * DispatchOnMap tests build a GameScene with one player and one NPC, and their bodies must match
 * the map, line and ids set up there. Bodies are put together by small helpers that write numbers
 * with the high byte first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/NetNotice.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_msgParse.h"
#include "Scene/LoadingLayer.h"
#include "Tlv/TlvTestSupport.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace {
// The length comes from the string, so zero bytes inside a body count. A plain literal converts
// through const char* and ends at its first zero byte, so bodies that contain zeros are built with
// an explicit length or from the helpers.
int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}
// Going through uint32_t keeps the shifts well defined for negative values: -1 becomes four 0xFF
// bytes, and 1091 (0x443) becomes 00 00 04 43.
std::string be32(int32_t v) {
    auto u = static_cast<uint32_t>(v);
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}
} // namespace

// Every routed code has its decoder or handler now; each route is checked through what its
// message does (tests/Net/LoginMessagesTest.cpp, ContactListsTest.cpp and beside them, and
// MapHandlersTest.cpp, BattleHandlersTest.cpp, NpcItemMessagesTest.cpp for the map, battle,
// NPC-mark and inventory codes).

// The codes checked here run on a live scene with the script interpreter installed
// (server windows, the send buffer and the real notice boxes), so each route is seen through
// what it changes.
class Dispatch : public tlvtest::ScriptTest {
protected:
    // Children of the running scene, to see that a message added or removed nothing.
    size_t sceneChildren() const { return scene->getChildrenCount(); }
};

// The state set up here is what the routed codes of the tests below would disturb: 0x143E writes
// the money, 0x1510 closes window 1013 and a script run closes the wait box.
TEST_F(Dispatch, UnroutedAndSilentCodesChangeNothing) {
    velmora_mySmallMoney = 17;
    auto* window = eng::Node::create();
    scene->addChild(window, 0, 1013);
    Tlv_waitMsgbox::show(30);
    // Counted after the window and the wait box are up, so the baseline already includes whatever
    // they added to the scene.
    const size_t children = sceneChildren();
    for (unsigned short code : {0x1003, 0x0000, 0xFFFF, 0x191C, 0x191E, 0x1208}) {
        SCOPED_TRACE(code);
        // A fresh capture for each code ties a stray log line to the code that SCOPED_TRACE names.
        eng::LogCapture log;
        parse(code, "\x7f\x01\x02\x03");
        EXPECT_TRUE(log.lines().empty()) << "not even read";
        EXPECT_EQ(sceneChildren(), children);
        EXPECT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr) << "no script ran";
        EXPECT_EQ(window->getParent(), scene);
        EXPECT_EQ(cmdLen, 0u);
        EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    }
    EXPECT_EQ(velmora_mySmallMoney, 17u);
    Tlv_waitMsgbox::closeWaitMsgBox();
}

// The script of 0x0001 and 0x0002 appends "ab" and then "cd" to the send buffer; any script
// run (an empty one too) closes the wait box, a dropped one leaves it up.
TEST_F(Dispatch, ServerScriptRunsExactlyItsBytesOrIsDropped) {
    // first is a prefix of both, so a declared length of first.size() in front of both must run
    // "ab" and leave "cd" untouched.
    const std::string first = tlvtest::addData("ab"), both = first + tlvtest::addData("cd");
    const auto length = [](size_t n) { return be32(static_cast<int32_t>(n)); };
    // A body is two bytes that have no effect, a 32-bit script length and then the script. The
    // dropped rows sit right at the limits: a length one more than the bytes present, and 5 bytes
    // where the header needs 6.
    struct Case {
        const char* name;
        std::string body;
        // True means the wait box must be gone afterwards, false that it must still be up and that
        // a line about the drop was logged.
        bool runs;
        const char* buffer;  // the send buffer after it
    } cases[] = {
        {"empty script", std::string("\0\0", 2) + be32(0), true, ""},
        {"whole script, the unused word set", std::string("\0\x05", 2) + length(both.size()) + both, true, "abcd"},
        {"bytes after the script ignored", std::string("\0\0", 2) + length(first.size()) + both, true, "ab"},
        {"script longer than the body", std::string("\0\0", 2) + length(both.size() + 1) + both, false, ""},
        {"negative length", std::string("\0\0", 2) + be32(-1) + both, false, ""},
        {"body shorter than its header", std::string("\0\0\0\0\0", 5), false, ""},
        {"no body", std::string(), false, ""},
    };
    for (unsigned short code : {0x0001, 0x0002}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (code == 1 ? " (0x0001)" : " (0x0002)"));
            // Each row needs an empty send buffer: the row that leaves "ab" is followed by a
            // dropped script that expects "".
            init_svrctrl();
            Tlv_waitMsgbox::show(30);
            ASSERT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
            eng::LogCapture log;
            parse(code, c.body);
            EXPECT_EQ(tlvtest::sendBuffer(), c.buffer);
            EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox == nullptr, c.runs);
            if (!c.runs) {
                EXPECT_EQ(log.count("dropped"), 1u) << "one line for the bad body";
            }
            // A dropped script leaves the box up, so it is closed by hand before the next row
            // shows its own.
            Tlv_waitMsgbox::closeWaitMsgBox();
        }
    }
}

TEST_F(Dispatch, ServerRestartOpensItsExitBox) {
    parse(0x0003, "ignored");
    ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_NE(tlvtest::boxNode("ok"), nullptr);
    EXPECT_EQ(tlvtest::boxNode("cancel"), nullptr) << "one button only";

    int shown = 0;
    // With a handler installed, the same code must reach it exactly once. The body differs from
    // the first call and is empty, as the route takes nothing from it.
    NetNotice::setServerRestartHandler([&] { ++shown; });
    parse(0x0003, "");
    EXPECT_EQ(shown, 1) << "through the notice seam";
}

TEST_F(Dispatch, SmallMoneyTakesTheUnsignedValueAndIgnoresShortBodies) {
    velmora_mySmallMoney = 5;
    // As an unsigned number these bytes are 4294967294; read as signed they would be -2.
    parse(0x143E, "\xff\xff\xff\xfe");
    EXPECT_EQ(velmora_mySmallMoney, 0xFFFFFFFEu);
    // Three bytes are one short of the 32-bit value, so the amount from the message before must
    // remain.
    parse(0x143E, "\x01\x02\x03");
    EXPECT_EQ(velmora_mySmallMoney, 0xFFFFFFFEu);
    // The explicit length 9 keeps the zero bytes. The first four, 00 00 01 00, give 256 and the
    // five bytes of "extra" are not looked at.
    parse(0x143E, std::string("\0\0\x01\0extra", 9));
    EXPECT_EQ(velmora_mySmallMoney, 256u);
}

TEST_F(Dispatch, LoadingDoneClosesTheCurrentCover) {
    scene->addChild(LoadingLayer::create());
    eng::headless::step();
    ASSERT_NE(LoadingLayer::getInstance(), nullptr);
    EXPECT_EQ(parse(0x1060, "ignored"), 0);
    // The cover is checked one frame after the message, so the test does not ask for it to be gone
    // at the moment parse returns.
    eng::headless::step();
    EXPECT_EQ(LoadingLayer::getInstance(), nullptr);
    EXPECT_EQ(parse(0x1060, ""), 0) << "without a cover nothing happens";
}

// The two windows differ only in their tag, 1013 against 1012, so a route that closed by anything
// wider than the exact tag would take the second one too.
TEST_F(Dispatch, RoamMessageClosesServerWindow1013Only) {
    auto* roam = eng::Node::create();
    auto* other = eng::Node::create();
    scene->addChild(roam, 0, 1013);
    scene->addChild(other, 0, 1012);
    parse(0x1510, "");
    EXPECT_EQ(roam->getParent(), nullptr);
    EXPECT_EQ(other->getParent(), scene);
}

// ---------------------------------------------------------------- on the map

#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "eng/Ref.h"

namespace {
// Keeps the low 8 bits, so a length of 200 goes out as the byte 0xC8.
std::string u8(int v) { return std::string(1, static_cast<char>(v)); }

class DispatchOnMap : public ::testing::Test {
protected:
    void SetUp() override {
        me = new VelmoraRole();  // autoreleased; the global state keeps it
        me->roleId = 1;
        me->mapId = 12;
        GlobalData::setMainRole(me);
        GlobalData::setCurLine(2);
        scene = GameScene::create();
        npc = new VelmoraNpcRole();
        npc->roleId = 77;
        scene->getRoleLayer()->addNpc(npc);
        scene->getRoleLayer()->addRole(me);
    }
    void TearDown() override {
        // The scene lets go of its roles before the global state gives up the main role. Some
        // tests have already reset the scene or freed the role themselves, so both calls can come
        // a second time here.
        scene.reset();
        GlobalData::freeMainRole();
        VelmoraWorld::destroyInstance();
    }
    // 0x1A02 body: channel, map, line, sender kind, sender id, name and text with 8-bit lengths.
    std::string spoken(int channel, int map, int line, int kind, int id, const std::string& name,
                       const std::string& text) {
        return be32(channel) + be32(map) + u8(line) + u8(kind) + be32(id) + u8(static_cast<int>(name.size())) + name +
               u8(static_cast<int>(text.size())) + text;
    }
    std::string withVoice(int kind, int id, int speechId, const std::string& text) {
        return be32(3) + be32(12) + u8(2) + u8(kind) + be32(id) + be32(speechId) + be32(2) + "me" +
               be32(static_cast<int>(text.size())) + text + be32(3) + "ogg";
    }

    VelmoraRole* me = nullptr;
    VelmoraNpcRole* npc = nullptr;
    // The fixture's own reference to the scene. me and npc are plain pointers that hold nothing,
    // so a test that resets the scene must not read them afterwards.
    eng::RefPtr<GameScene> scene;
};
} // namespace

TEST_F(DispatchOnMap, TeamStateSetsAndClearsTheTwoBits) {
    // The values cross over: 2 sets bit 0 and clears bit 1, 1 sets bit 1 and clears bit 0, and
    // other values clear both. The remaining bits must survive, as in the last row, where 0xF3
    // becomes 0xF0.
    struct Row {
        int32_t value;
        uint32_t before, after;
    } rows[] = {
        {2, 0, 1}, {1, 1, 2}, {1, 0, 2}, {0, 3, 0}, {3, 3, 0}, {2, 2, 1}, {-1, 0xF3, 0xF0},
    };
    for (const Row& r : rows) {
        me->stateFlags = r.before;
        parse(0x1710, be32(r.value));
        EXPECT_EQ(me->stateFlags, r.after) << "v=" << r.value << " from " << r.before;
    }
    me->stateFlags = 3;
    parse(0x1710, "\x00\x01");
    EXPECT_EQ(me->stateFlags, 3u) << "a short body is ignored";
    GlobalData::freeMainRole();
    parse(0x1710, be32(1));  // no main role: nothing to change
}

// An empty body is not ignored on this route: it replaces the 1091 set just before with -1.
TEST_F(DispatchOnMap, HintMarkPassesTheNodeIdOrMinusOne) {
    parse(0x1310, be32(1091));
    EXPECT_EQ(scene->getUILayer()->getBlink(), 1091);
    parse(0x1310, "");
    EXPECT_EQ(scene->getUILayer()->getBlink(), -1);
}

TEST_F(DispatchOnMap, NpcLineOnChannel4BecomesItsBubbleAndATeamLine) {
    parse(0x1A02, spoken(4, 12, 2, 1, 77, "npc", "hi"));
    ASSERT_NE(npc->chatText, nullptr);
    EXPECT_EQ(std::string(npc->chatText, static_cast<size_t>(npc->chatTextLen)), "hi");
    parse(0x1A02, spoken(3, 12, 2, 0, 1, "me", "yo"));
    EXPECT_EQ(std::string(me->chatText, 2), "yo");
    ASSERT_EQ(velmora_getWorldMsgCount(), 2);
    // Lines come back oldest first. The NPC's channel 4 is stored as 5 while the player's 3 stays
    // 3, and name and text are joined without a separator.
    struct Line { int channel, sender; const char* text; } expected[] = {{5, 77, "npchi"}, {3, 1, "meyo"}};
    for (int i = 0; i < 2; ++i) {
        const Velmora_WorldMsgSt* line = velmora_getWorldMsg(i);
        EXPECT_EQ(line->channel, expected[i].channel);
        EXPECT_EQ(line->senderId, expected[i].sender);
        // A line without a clip carries speech id -1.
        EXPECT_EQ(line->speechId, -1);
        EXPECT_EQ(std::string(line->text, static_cast<size_t>(line->len)), expected[i].text);
    }
    // Both lengths are unsigned bytes: a 130-byte name and a 200-byte text arrive whole.
    const std::string longName(130, 'n'), longText(200, 't');
    // Read as signed bytes these lengths would be -126 and -56.
    parse(0x1A02, spoken(4, 12, 2, 1, 77, longName, longText));
    ASSERT_EQ(velmora_getWorldMsgCount(), 3);
    EXPECT_EQ(std::string(npc->chatText, static_cast<size_t>(npc->chatTextLen)), longText);
    const Velmora_WorldMsgSt* line = velmora_getWorldMsg(2);
    EXPECT_EQ(std::string(line->text, static_cast<size_t>(line->len)), longName + longText);
}

TEST_F(DispatchOnMap, LinesThatCannotBeShownAreDroppedWithEverythingDecoded) {
    // Each row spoils one thing about a line the NPC could otherwise speak. The last keeps 20 of
    // the 21 bytes, so the text declares two characters and has one.
    struct Row {
        const char* name;
        std::string body;
    } rows[] = {
        {"speaker not on the map", spoken(3, 12, 2, 1, 5, "ghost", "boo")},
        {"player id of an npc", spoken(3, 12, 2, 0, 77, "npc", "hi")},
        {"another map", spoken(3, 13, 2, 1, 77, "npc", "hi")},
        {"another line", spoken(3, 12, 1, 1, 77, "npc", "hi")},
        {"text cut short", spoken(3, 12, 2, 1, 77, "npc", "hi").substr(0, 20)},
    };
    for (const Row& r : rows) {
        parse(0x1A02, r.body);
        EXPECT_EQ(npc->chatText, nullptr) << r.name;
        EXPECT_EQ(velmora_getWorldMsgCount(), 0) << r.name;
    }
    // Dropping the fixture's reference is not enough while the autorelease pool may still hold the
    // scene, so the pool is drained before the last two messages arrive with no map to show them
    // on.
    scene.reset();
    eng::AutoreleasePool::instance().drain();
    parse(0x1A02, spoken(3, 12, 2, 1, 77, "npc", "hi"));  // no map scene
    parse(0x1A16, withVoice(1, 77, 9, "hi"));
}

TEST_F(DispatchOnMap, VoiceLineShowsTheBubbleAndQueuesOnlyOthersClips) {
    isPlayingSpeech = true;  // held: a queued clip stays queued
    parse(0x1A16, withVoice(0, 1, 9, "mine"));
    EXPECT_EQ(std::string(me->chatText, 4), "mine");
    EXPECT_EQ(velmora_getSpeechIdCount(), 0) << "the main role's own clip is not queued";
    parse(0x1A16, withVoice(1, 77, 10, "npc"));
    EXPECT_EQ(std::string(npc->chatText, 3), "npc");
    // The first id out is 10, so clip 9 of the main role was not queued ahead of it.
    EXPECT_EQ(popSpeechId(), 10);
    ASSERT_EQ(velmora_getWorldMsgCount(), 2);
    const Velmora_WorldMsgSt* line = velmora_getWorldMsg(1);
    EXPECT_EQ(line->speechId, 10);
    EXPECT_EQ(line->channel, 3);
    ASSERT_EQ(line->voiceLen, 3);
    EXPECT_EQ(std::string(line->voice, 3), "ogg");
}

// No window 1013 was added here, so the walk must start without one to close.
TEST_F(DispatchOnMap, RoamMessageSwitchesTheMainRoleToAutoWalk) {
    parse(0x1510, "");
    EXPECT_TRUE(me->isAutoWalking());
}
