// Family 1 as the server drives it: role list, entering the game, map population and the
// single-purpose messages, checked on what the player would see and what the server gets.
#include <gtest/gtest.h>

#include <string>

#include "support/Deflate.h"
#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/NetManager.h"
#include "Net/velmora_login.h"
#include "Net/velmora_msgParse.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/RoleCreateLayer.h"
#include "Scene/RoleListSceneLayer.h"
#include "Tlv/Tlv_Node.h"
#include "Util/AnimationRole.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/View.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/EnterGameBody.h"
#include "support/WireBytes.h"

using support::WireBytes;

namespace {
// A WireBytes chain can be passed as the body, because it converts to std::string at the call.
int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}

// One player entry as both the entry message and the map population carry it. Apart from id and
// name the entries are alike, so tests tell them apart by those two. The number in str8, str16 and
// str32 is the width in bits of the length written before the text.
std::string roleEntry(int id, const char* name) {
    return WireBytes().i32(id).i32(10).i32(20).str16("xzv").str16("").u8(1).u8(2).u8(3).i32(0).str32(name).str32("t");
}

// Body of the 0x1002 message with values the tests check later. A test fills roles, npcs, hints or
// effects, each starting with its own 32-bit count, before it calls body(); left alone, the entry
// brings the main role by itself.
struct EnterGame : support::EnterGameBody {
    EnterGame() {
        resId = 9001;  // the generated 1600 x 1200 map
        look = "xzn";
        overlay = "wing";
    }
};

// The status display tree message: a 6-byte header (u16, s32 L), then L bytes.
std::string statusTree(int declaredLen, const std::string& item) { return WireBytes().u16(0).i32(declaredLen).raw(item); }

class LoginMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function alone: the test body is not run, but TearDown
        // still is, and a derived SetUp goes on after its call to this one.
        if (!support::useGeneratedResources()) GTEST_SKIP() << "no generated animations in this build";
    }
    void TearDown() override {
        GlobalData::freeMainRole();
        velmora_setRootNode(nullptr);
        // Not every test brings a world into being, so it is destroyed only when there is one.
        if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();
    }
};

// Tests that watch what reaches the server.
class LoginMessagesOnline : public LoginMessages {
protected:
    void SetUp() override {
        LoginMessages::SetUp();
        NetManager::g_connect("127.0.0.1", peer.port());
        // The connection comes up while frames are pumped, so the test waits for state 2. If that
        // never comes, the failed assertion keeps the test body from running.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        // The connection is closed first, while the main role and the world still exist.
        NetManager::g_close();
        LoginMessages::TearDown();
    }
    // Built together with the fixture, so its port is known by the time SetUp connects.
    LoopbackPeer peer;
};
} // namespace

TEST_F(LoginMessagesOnline, LeadingBytesSetTheNewPlayerFlagAndReportAnEarlierMainRole) {
    struct Case {
        const char* name;
        // The two bytes are read differently: byte0 must be exactly 1 to mean a new player, while
        // any byte1 other than 0 asks for the report.
        int byte0, byte1;
        bool earlierRole;
        bool newPlayer;
        bool reports;
    } cases[] = {
        {"new player", 1, 0, false, true, false},
        {"returning player", 0, 0, false, false, false},
        {"byte 2 is not the flag", 2, 0, false, false, false},
        {"report asked, no earlier role", 0, 1, false, false, false},
        {"report asked with an earlier role", 0, 1, true, false, true},
        {"any byte but 0 asks for the report", 0, 0x80, true, false, true},
    };
    size_t sent = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every entry leaves role 77 as the main role. Without this, a row that expects no earlier
        // role would find the one of the row before.
        GlobalData::freeMainRole();
        if (c.earlierRole) {
            auto* earlier = new VelmoraRole;
            earlier->roleId = 4242;
            GlobalData::setMainRole(earlier);
        }
        EnterGame e;
        parse(0x1002, e.body(c.byte0, c.byte1));
        EXPECT_EQ(GlobalData::isNewPlayerEnter(), c.newPlayer);
        ASSERT_NE(GlobalData::getMainRole(), nullptr);
        EXPECT_EQ(GlobalData::getMainRole()->roleId, 77);
        if (c.reports) {
            ASSERT_TRUE(peer.waitForFrames(sent + 1));
            // The length 6 is the two bytes of the code and the four of the id. The id is that of
            // the role replaced, 4242, not the 77 that has just entered.
            EXPECT_TRUE(peer.frames()[sent] == WireBytes().i32(6).u16(0x102B).i32(4242).str());
            ++sent;
        }
        eng::headless::step();
    }
    // Gives a report that should not have been sent time to arrive before the total is compared;
    // the rows allow two.
    support::pumpFor(150);
    EXPECT_EQ(peer.frames().size(), sent);
}

TEST_F(LoginMessagesOnline, EnteringWithARoleSendsTheVisibleRectangleAfterTheRoleId) {
    eng::View* v = eng::Director::getInstance()->getView();
    v->setFrameSize(960, 540);
    v->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    // Reset after the sizes are set, so that the rectangle sent belongs to this 960 x 540 view.
    VisibleRect::reset();
    ASSERT_EQ(velmora_send_1_1("acc", 9), 0);
    // The expected length adds 2 for the code, 5 for "acc" with its 16-bit length, and 20 for five
    // 32-bit values: the role id, then 0, 0, 960 and 540.
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_TRUE(peer.frames()[0] ==
                WireBytes().i32(2 + 5 + 20).u16(0x1001).str16("acc").i32(9).i32(0).i32(0).i32(960).i32(540).str());
}

TEST_F(LoginMessagesOnline, SendersWriteTheirFieldsInWireOrder) {
    // The heartbeat is called with 7 alone; the 3 at the end of its frame is this version, taken
    // from the global state.
    GlobalData::setServerVersion(3);
    // Static, so that the lambda below can use it without a capture; a lambda with a capture would
    // not convert to the plain function pointer in Case.
    static const int32_t values[] = {5, 6};
    // Wire order is not argument order everywhere: create role takes "a", "n", 101 but writes 101
    // before "n". In the door row -4 goes out as the 16-bit value 0xFFFC.
    struct Case {
        const char* name;
        int (*send)();
        std::string frame;
    } cases[] = {
        {"leave game", [] { return velmora_send_leaveGame(1); }, WireBytes().i32(6).u16(0x0004).i32(1)},
        {"role list", [] { return velmora_send_1_3("ab", 2); }, WireBytes().i32(10).u16(0x1005).str16("ab").i32(2)},
        {"create role", [] { return velmora_send_1_4("a", "n", 101, "", "i"); },
         WireBytes().i32(4 + 3 + 4 + 3 + 2 + 3).u16(0x1007).u16(0).str16("a").i32(101).str16("n").str16("").str16("i")},
        {"heartbeat", [] { return velmora_send_1_5(7); }, WireBytes().i32(12).u16(0x1009).i32(7).u16(0).i32(3)},
        {"go home", [] { return velmora_send_1_9(7); }, WireBytes().i32(8).u16(0x100F).u16(0).i32(7)},
        {"delete role", [] { return velmora_send_1_13(7); }, WireBytes().i32(8).u16(0x1019).u16(0).i32(7)},
        {"door", [] { return velmora_send_1_24(1, 2, 3, -4, 5); },
         WireBytes().i32(17).u16(0x102F).u16(0).i32(1).i32(2).u8(3).u16(-4).u16(5)},
        {"random name", [] { return velmora_send_1_40("ab"); }, WireBytes().i32(8).u16(0x1057).u16(0).str16("ab")},
        {"story over", [] { return velmora_send_1_44(7); }, WireBytes().i32(6).u16(0x105D).i32(7)},
        {"server list", [] { return velmora_request_serverlist(); }, WireBytes().i32(6).u16(0x0601).i32(1)},
        {"counted values", [] { return velmora_send_1_18(2, values); },
         WireBytes().i32(14).u16(0x1023).i32(2).i32(5).i32(6)},
    };
    for (auto& c : cases) EXPECT_EQ(c.send(), 0) << c.name;
    // The senders ran in table order over one connection, so frame i belongs to row i.
    ASSERT_TRUE(peer.waitForFrames(std::size(cases)));
    auto frames = peer.frames();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(frames[i] == cases[i].frame) << cases[i].name;
}

TEST_F(LoginMessages, AMinimalEntryShowsTheMapWithTheMainRoleAlone) {
    eng::Scene* before = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(before);
    EnterGame e;
    parse(0x1002, e.body(0, 0));
    GameScene* scene = GameScene::curGameScene;
    ASSERT_NE(scene, nullptr);
    // The director takes up the new scene on the next frame, so the running scene is compared
    // after a step.
    eng::headless::step();
    EXPECT_EQ(eng::Director::getInstance()->getRunningScene(), scene->getScene());
    EXPECT_TRUE(GameScene::isSceneMapReady());
    GameSceneMapLayer* map = scene->getMapLayer();
    EXPECT_EQ(map->getMapId(), 5);
    EXPECT_EQ(map->getResId(), 9001);
    EXPECT_EQ(map->getFlip(), 1);
    EXPECT_STREQ(map->getMapText(), "mapname");
    // The role stands at x 300, closer to the left edge than the centre may go, so the centre is
    // held at 480.
    EXPECT_EQ(scene->getScreenCenterX(), 480) << "the camera stops at the map's left edge";
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    ASSERT_EQ(roles->getChildrenCount(), 1u);
    VelmoraRole* me = GlobalData::getMainRole();
    EXPECT_EQ(roles->getMe(), me);
    // The layer holds the very object the global state holds, not a second role with the same id.
    EXPECT_EQ(roles->getRoleById(77), me);
    EXPECT_EQ(me->isMainRole, 1);
    EXPECT_EQ(me->mapId, 5);
    EXPECT_EQ(me->getX(), 300);
    EXPECT_STREQ(me->roleName, "hero");
    EXPECT_STREQ(me->chenhao, "title");
    EXPECT_STREQ(me->boundAniType, "wing");
    EXPECT_EQ(me->stateFlags, 0x12u);
    // Taking the first and fourth of one array and the second of the other shows up a field read
    // out of place.
    EXPECT_EQ(me->values[0], 1);
    EXPECT_EQ(me->values[3], 4);
    EXPECT_EQ(me->uvalues[1], 6u);
    EXPECT_EQ(me->direction, 8) << "standing faces down but leaves the direction unset";
    EXPECT_FALSE(me->isMoving());
    EXPECT_EQ(GlobalData::getCurLine(), 4);
    EXPECT_EQ(GlobalData::getMaxSpeechTime(), 30);
    EXPECT_EQ(GlobalData::getSpeechVolumePercent(), 80);
}

TEST_F(LoginMessages, EntryPopulatesOtherPlayersNpcsHintsAndEffects) {
    EnterGame e;
    e.roles = WireBytes().i32(2).raw(roleEntry(1, "a")).raw(roleEntry(2, "b"));
    e.npcs = WireBytes().i32(1).i32(900).u8(0).i32(1).i32(50).i32(60).str16("npc_elder").i32(1).str32("keeper");
    e.hints = WireBytes().i32(1).i32(1).i32(2).u8(3).u8(4).u8(5).str8("hint");
    e.effects = WireBytes().i32(1).i32(7).i32(8).str8("e_door");
    parse(0x1002, e.body(0, 0));
    ASSERT_NE(GameScene::curGameScene, nullptr);
    GameSceneRoleLayer* roles = GameScene::curGameScene->getRoleLayer();
    // Looks up the second entry, which is found only if the first was read to its exact end.
    ASSERT_NE(roles->getRoleById(2), nullptr);
    EXPECT_STREQ(roles->getRoleById(2)->roleName, "b");
    EXPECT_EQ(roles->getRoleById(2)->mapId, 5);
    VelmoraNpcRole* npc = roles->getNpcById(900);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->direction, 6);
    EXPECT_EQ(npc->getTaskIcon(), "gui/fh_gt.png");
    EXPECT_EQ(roles->getRoleById(900), nullptr) << "NPCs are not players";
    GameSceneMapLayer* map = GameScene::curGameScene->getMapLayer();
    ASSERT_EQ(map->getHintCount(), 1);
    EXPECT_STREQ(map->getHints()[0].text, "hint");
    ASSERT_EQ(map->getMap()->getAnimationNode()->getChildrenCount(), 1u);
    // The animation node hands out plain nodes, so the cast also proves that the effect became an
    // AnimationRole.
    auto* door = dynamic_cast<AnimationRole*>(map->getMap()->getAnimationNode()->getChildren()[0]);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->getAnimationName(), "e_door");
}

TEST_F(LoginMessages, AnActiveRouteIsWalkedOnTheNewMap) {
    // A world graph with one map, number 5, and a zero count behind it.
    const std::string graph = WireBytes().u16(1).i32(5).u16(0).str();
    ASSERT_EQ(VelmoraWorld::getInstance()->loadWorldPath(graph.data(), static_cast<long>(graph.size())), 0);
    // Start and goal are both map 5, the map this entry leads to, so the route has a single leg.
    // It has to exist before the message, since entering the map is what starts the walk.
    VelmoraWorld::getInstance()->createNewWorldPath(5, 0, 0, 5, 640, 480);
    EnterGame e;
    parse(0x1002, e.body(0, 0));
    ASSERT_NE(GlobalData::getMainRole(), nullptr);
    EXPECT_TRUE(GlobalData::getMainRole()->isMoving());
    EXPECT_FALSE(VelmoraWorld::getInstance()->isRouteActive()) << "the last leg ends the route";
}

TEST_F(LoginMessages, AHugeCountOnAShortBodyIsRefusedBeforeAnyLargeAllocation) {
    static size_t largest = 0;
    // A static keeps its value when the test is repeated in one process, so it is cleared on each
    // run.
    largest = 0;
    auto previous = velmora_setHeapAllocator([](size_t n) {
        if (n > largest) largest = n;
        return std::malloc(n);
    });
    EnterGame e;
    // Claims 2147483647 roles with the bytes of one.
    e.roles = WireBytes().i32(0x7FFFFFFF).raw(roleEntry(1, "a"));
    // The message begins with the two bytes passed to body(); the decoder is called on the record
    // behind them.
    std::string body = e.body(0, 0).substr(2);
    Velmora_Protocal_1_1 rec;
    EXPECT_EQ(velmora_receive_1_1(body.data(), static_cast<long>(body.size()), &rec), -1);
    // The allocator goes back before the remaining checks. The check above is an EXPECT and does
    // not leave the test, so this line is reached even when it fails.
    velmora_setHeapAllocator(previous);
    EXPECT_LT(largest, 1024u);
    EXPECT_EQ(rec.roles, nullptr);
}

TEST_F(LoginMessages, EntryBodiesCutAnywhereAreDroppedWithoutLeaks) {
    EnterGame e;
    e.roles = WireBytes().i32(1).raw(roleEntry(1, "a"));
    e.npcs = WireBytes().i32(1).i32(900).u8(0).i32(1).i32(50).i32(60).str16("npc").i32(0).str32("k");
    e.effects = WireBytes().i32(1).i32(7).i32(8).str8("e_door");
    std::string body = e.body(0, 0).substr(2);
    // Tries each length from 0 to one byte short of the whole. The record is not cleared after a
    // failure, so the decoder itself must release what it had allocated up to the cut.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        Velmora_Protocal_1_1 rec;
        ASSERT_EQ(velmora_receive_1_1(body.data(), static_cast<long>(cut), &rec), -1) << cut;
    }
    Velmora_Protocal_1_1 rec;
    // The uncut body decodes, so the failures above come from the cut and not from the contents. A
    // successful decode hands its allocations to the caller, who frees them with
    // velmora_clear_1_1.
    ASSERT_EQ(velmora_receive_1_1(body.data(), static_cast<long>(body.size()), &rec), 0);
    velmora_clear_1_1(&rec);
}

TEST_F(LoginMessages, RoleListOpensWithASlideAndKeepsTheServerVersion) {
    eng::Director::getInstance()->runWithScene(eng::Scene::create());
    eng::headless::step();
    // Version 12, a count of zero roles and the 32-bit value that closes the list.
    parse(0x1006, WireBytes().i32(12).u8(0).i32(0));
    EXPECT_EQ(GlobalData::getServerVersion(), 12);
    eng::headless::step();
    EXPECT_TRUE(eng::Director::getInstance()->isTransitioning());
    eng::Scene* list = eng::Director::getInstance()->getRunningScene();
    auto* layer = dynamic_cast<RoleListSceneLayer*>(list->getChildByTag(RoleListSceneLayer::kLayerTag));
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getRecord()->roleCount, 0);
    eng::headless::stepFrames(30);
    EXPECT_TRUE(eng::Director::getInstance()->isTransitioning()) << "half a second in";
    // 70 frames have now passed, a little over one second, so the slide must end after the half
    // second and before this point.
    eng::headless::stepFrames(40);
    EXPECT_FALSE(eng::Director::getInstance()->isTransitioning());

    parse(0x1006, WireBytes().i32(13).u8(1).i32(3).str16("n").str8("9").str8("m01").i32(2).i32(0));
    eng::headless::step();
    // The second list runs in a scene of its own, so the layer is looked up again and the earlier
    // pointer is not used.
    layer = dynamic_cast<RoleListSceneLayer*>(
        eng::Director::getInstance()->getRunningScene()->getChildByTag(RoleListSceneLayer::kLayerTag));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->getRecord()->roleCount, 1);
    EXPECT_STREQ(layer->getRecord()->roles[0].lookType, "m01");
    EXPECT_STREQ(layer->getRecord()->roles[0].level, "9");

    int version = GlobalData::getServerVersion();
    // Announces two roles and brings one. The version stands at the front of the body, yet 99 must
    // not be stored, so it may be taken over only once the whole list has been decoded.
    parse(0x1006, WireBytes().i32(99).u8(2).i32(3).str16("n").str8("9").str8("m01").i32(2).i32(0));
    EXPECT_EQ(GlobalData::getServerVersion(), version) << "a list that runs short changes nothing";
}

TEST_F(LoginMessages, ARoleCountBelowZeroIsAListWithoutRoles) {
    // The count is a signed byte, so 0xFF is -1 and 0x80 is -128. Both mean that no entries
    // follow, but the closing 32-bit value is still required.
    struct Case {
        const char* name;
        std::string body;
        bool decoded;
    } cases[] = {
        {"count 0xFF, trailing value", WireBytes().i32(7).u8(0xff).i32(0), true},
        {"count 0x80, trailing value", WireBytes().i32(7).u8(0x80).i32(0), true},
        {"count 0xFF, trailing value missing", WireBytes().i32(7).u8(0xff), false},
        {"count 2 with one entry", WireBytes().i32(7).u8(2).i32(3).str16("n").str8("9").str8("m01").i32(2).i32(0),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Velmora_Protocal_1_3 rec;
        int r = velmora_receive_1_3(c.body.data(), static_cast<long>(c.body.size()), &rec);
        ASSERT_EQ(r, c.decoded ? 0 : -1);
        // Holds for refused lists as well: in the last row the one entry that was present must not
        // be left behind in the record.
        EXPECT_EQ(rec.roles, nullptr);
        if (c.decoded) {
            EXPECT_EQ(rec.serverVersion, 7);
        }
    }
}

TEST_F(LoginMessages, StatusTreeIsBuiltOnlyFromAWholeTree) {
    std::string item = WireBytes::item(1, WireBytes().u16(TAG_ID).i32(1091).str());
    // The row past the cap has a header that would pass, with length 0, followed by 17 MiB of
    // zeros, so it is the inflated size that gets it refused.
    struct Case {
        const char* name;
        std::string body;
        bool built;
    } cases[] = {
        {"valid", deflateWith(statusTree(static_cast<int>(item.size()), item)), true},
        {"inflated to fewer than 6 bytes", deflateWith(std::string(3, '\0')), false},
        {"header length past the data", deflateWith(statusTree(static_cast<int>(item.size()) + 1, item)), false},
        {"negative header length", deflateWith(statusTree(-1, item)), false},
        {"not a compressed stream", std::string("plain bytes"), false},
        {"inflates past the cap", deflateWith(statusTree(0, "") + std::string(17u << 20, '\0')), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that a tree found afterwards was built by this row's body.
        velmora_setRootNode(nullptr);
        parse(0x1059, c.body);
        EXPECT_EQ(g_rootnode != nullptr, c.built);
        if (g_rootnode) {
            EXPECT_EQ(g_rootnode->getId(), 1091);
            // Inflates to less than the 6-byte header, so it is refused, and the tree in place
            // must stay.
            parse(0x1059, deflateWith("\x00"));
            EXPECT_NE(g_rootnode, nullptr) << "a bad tree leaves the one held";
        }
    }
}

TEST_F(LoginMessages, MapPopulationIsForTheMapShownOnly) {
    EnterGame e;
    parse(0x1002, e.body(0, 0));
    GameSceneRoleLayer* roles = GameScene::curGameScene->getRoleLayer();
    // The population message has 16-bit counts for its first three lists and a 32-bit count for
    // the effects. NPC positions are 16-bit here, where the entry message sends 32-bit ones.
    auto population = [](int mapId) {
        return WireBytes()
            .i32(mapId).u8(0).u8(0)
            .u16(1).raw(roleEntry(31, "p"))
            .u16(1).i32(901).u8(2)
            .u16(1).i32(901).u8(0).u8(2).u16(11).u16(12).str16("npc_elder").u8(0).str32("guard")
            .i32(1).i32(1).i32(2).str8("e_mouse")
            .str();
    };
    // The entry opened map 5, so a population for map 6 must leave the role layer as it is.
    parse(0x102A, population(6));
    EXPECT_EQ(roles->getRoleById(31), nullptr);
    parse(0x102A, population(5));
    ASSERT_NE(roles->getRoleById(31), nullptr);
    VelmoraNpcRole* npc = roles->getNpcById(901);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->getY(), 12);
    EXPECT_EQ(npc->direction, 2);
    EXPECT_EQ(npc->getTaskIcon(), "gui/fh_wh.png");
    EXPECT_EQ(dynamic_cast<AnimationRole*>(
                  GameScene::curGameScene->getMapLayer()->getMap()->getAnimationNode()->getChildren()[0])
                  ->getAnimationName(),
              "e_mouse");
    parse(0x102A, population(5));
    // The three are the main role 77, player 31 and NPC 901; adding instead of replacing would
    // give five.
    EXPECT_EQ(roles->getChildrenCount(), 3u) << "the same ids replace, not add";
}

TEST_F(LoginMessages, SinglePurposeMessages) {
    EnterGame e;
    parse(0x1002, e.body(0, 0));
    VelmoraRole* me = GlobalData::getMainRole();
    // Fetched once and used throughout: the overlay messages exchange the children of this node,
    // not the node itself.
    AnimationRole* body = me->getBodyNode();
    ASSERT_NE(body, nullptr);
    // Collects the overlays anew at each call, because a message may have replaced them and an
    // older list would point at removed nodes.
    auto overlays = [body] {
        std::vector<AnimationRole*> out;
        for (eng::Node* n : body->getChildren())
            if (auto* a = dynamic_cast<AnimationRole*>(n)) out.push_back(a);
        return out;
    };
    ASSERT_EQ(overlays().size(), 1u) << "the wing of the entry";
    EXPECT_EQ(overlays()[0]->getAnimationName(), "wing");

    parse(0x105A, WireBytes().i32(77).str16("xzv").u8(1).u8(2).u8(3));
    ASSERT_EQ(overlays().size(), 1u);
    EXPECT_EQ(overlays()[0]->getAnimationName(), "xzv");
    EXPECT_EQ(overlays()[0]->getColor(), eng::Color3B(1, 2, 3));
    EXPECT_STREQ(me->boundAniType, "wing") << "the stored type stays";
    // The third colour byte is missing, so neither the type nor the colours may be taken over.
    parse(0x105A, WireBytes().i32(77).str16("wing").u8(1).u8(2));
    EXPECT_EQ(overlays()[0]->getAnimationName(), "xzv") << "short body dropped";
    // A complete body with an empty type is an order to remove the overlay, unlike the short one
    // before it.
    parse(0x105A, WireBytes().i32(77).str16("").u8(1).u8(2).u8(3));
    EXPECT_TRUE(overlays().empty());

    // Carries no role id: the name and the title go to the main role.
    parse(0x1014, WireBytes().str32("newname").str32("newtitle"));
    EXPECT_STREQ(me->roleName, "newname");
    EXPECT_STREQ(me->chenhao, "newtitle");
    EXPECT_NE(me->getChildByTag(VelmoraRole::kNameLabelTag), nullptr);

    // The middle one of the bytes 50, 60, 70 ends up in heroBar[1]. The last of the four words
    // ends up in petBar[2], so index 2 is not the third word.
    parse(0x100C, WireBytes().u8(0).u8(50).u8(60).u8(70).i32(1).i32(2).i32(3).i32(4));
    EXPECT_EQ(GlobalData::getBasicInfo().heroBar[1], 60);
    EXPECT_EQ(GlobalData::getBasicInfo().petBar[2], 4);
}

TEST_F(LoginMessages, SuggestedNameFillsAnOpenCreationScreenOnly) {
    parse(0x1058, WireBytes().str16("nobody"));  // no screen: freed
    // The reference keeps the screen alive without a scene; creating it is enough for
    // getInstance() to find it.
    eng::RefPtr<RoleCreateLayer> screen(RoleCreateLayer::create());
    ASSERT_EQ(RoleCreateLayer::getInstance(), screen.get());
    // The length on the wire counts bytes, so a name in UTF-8 has to come through unchanged.
    parse(0x1058, WireBytes().str16("小明"));
    EXPECT_EQ(screen->getNikeName(), "小明");
    parse(0x1058, WireBytes().str16(""));
    EXPECT_EQ(screen->getNikeName(), "小明") << "an empty name leaves the field";
}

TEST_F(LoginMessages, ServerListsAreReadLoggedAndFreed) {
    std::string server = WireBytes().i32(1).str8("s1").str16("10.0.0.1").i32(9000).u8(1).u8(2).u8(0).str16("stop");
    eng::LogCapture log;
    parse(0x0602, WireBytes().u16(1).raw(server));
    EXPECT_TRUE(log.contains("recv server num:0, id=1, serverName=s1, ip=10.0.0.1, port=9000, isNewServer=1, "
                             "hotValue=2, serverState=0, stopMsg=stop"));
    // A count of 0xFFFF with no entry behind it is refused.
    EXPECT_EQ(velmora_receive_serverlist(WireBytes().u16(-1).str().data(), 2), -1);
    // One entry takes 30 bytes. The 26 passed on end right after the length of "stop", so the
    // first of the three announced entries is already incomplete.
    EXPECT_EQ(velmora_receive_serverlist(WireBytes().u16(3).raw(server).str().data(), 2 + 26), -1);
    // Emptied so that the next check cannot be met by a line of the first message.
    log.clear();
    parse(0x1016, WireBytes().str16("x").u16(1).raw(server));
    // The same single server is logged as number 1 by this message, against number 0 by the one
    // above.
    EXPECT_TRUE(log.contains("recv server num:1"));
}

TEST_F(LoginMessages, QuickStartDataReplacesThePreviousHolder) {
    parse(0x100A, WireBytes().u16(0).str32("abc"));
    ASSERT_NE(g_quickstart, nullptr);
    EXPECT_STREQ(g_quickstart->data, "abc");
    // Declares nine bytes and brings two; the length must be checked before the stored data is
    // given up.
    parse(0x100A, WireBytes().u16(0).i32(9).raw("ab"));
    EXPECT_STREQ(g_quickstart->data, "abc") << "a short body keeps what is stored";
    parse(0x100A, WireBytes().u16(0).str32("de"));
    // The new text is shorter than "abc", so a leftover last character would show here.
    EXPECT_STREQ(g_quickstart->data, "de");
    // The holder is a global, so it is released here and the pointer must go back to null.
    velmora_quickstart_deinit();
    EXPECT_EQ(g_quickstart, nullptr);
}
