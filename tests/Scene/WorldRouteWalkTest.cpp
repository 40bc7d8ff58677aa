// A script's walk to an NPC on another map, end to end: the leg to the door, the map
// change, the enter-game message of the next map, its leg and the talk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/NetManager.h"
#include "Net/velmora_msgParse.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/MapWorldFixture.h"
#include "support/WireBytes.h"

using support::EnterGameBody;
using support::MapWorldTest;
using support::Request;
using support::WireBytes;

namespace {
// Drives a scripted walk across two maps with a real socket on the sending side and hand-fed
// messages on the receiving side. The client connects to the loopback peer, which records what it
// sends, while enterGame puts each map's message straight into the parser. The order matters:
// connect, load the door graph, enter the first map, start the walk, then enter the second map as
// the server would.
class WorldGraph : public MapWorldTest {
protected:
    // The connection closes before the base fixture takes the world down; the peer is a member and
    // so outlives both.
    void TearDown() override {
        NetManager::g_close();
        MapWorldTest::TearDown();
    }
    static void enterGame(const EnterGameBody& e) {
        const std::string body = e.body(0, 0);
        velmora_msgParse(0x1002, body.data(), static_cast<long>(body.size()));
        eng::headless::step();
    }
    std::vector<std::string> mapChanges() const {
        std::vector<std::string> out;
        // Keeps frames whose bytes 4 and 5 spell 0x102F and returns what follows them. The size
        // test comes first, so a short frame is skipped instead of being read past its end.
        for (const std::string& f : peer.frames())
            if (f.size() >= 6 && f[4] == 0x10 && f[5] == 0x2F) out.push_back(f.substr(6));
        return out;
    }
    LoopbackPeer peer;
};
} // namespace

TEST_F(WorldGraph, AScriptWalksToAnNpcOnTheNextMap) {
    NetManager::g_connect("127.0.0.1", peer.port());
    ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    // 9001's door at (800, 160) leads to 9002; 9002's door at (300, 300) leads back.
    const std::string graph = WireBytes()
                                  .u16(2)
                                  .i32(9001).u16(1).u16(800).u16(160).i32(9002).u16(1500).u16(900)
                                  .i32(9002).u16(1).u16(300).u16(300).i32(9001).u16(800).u16(300)
                                  .str();
    // Each map record holds its id, a door count, then per door its position, the target map and
    // the arrival point. 9001's door arrives at (1500, 900), where the second enter-game message
    // puts the role.
    ASSERT_EQ(loadGraph(graph), 0);
    EnterGameBody first;
    first.mapId = first.resId = 9001;
    first.roleId = 10;
    first.x = 400;
    first.y = 600;
    first.look = "xzn";
    first.line = 3;
    first.state = 0;
    first.effects = WireBytes().i32(1).raw(EnterGameBody::effect(800, 160, "e_door")).str();
    enterGame(first);
    VelmoraRole* me = GlobalData::getMainRole();
    ASSERT_NE(me, nullptr);

    // The target (1450, 1000) lies 50 to the right of where NPC 33 will stand, on a map that is
    // not loaded yet.
    Tlv_runLocalFunc(LOCALFUNC_WALK_TO, 9002, 1450, 1000, 33, 0);
    ASSERT_TRUE(me->isMoving());
    EXPECT_EQ(me->getPath()[me->getPathCount() - 1].x, 800);
    EXPECT_EQ(me->getPath()[me->getPathCount() - 1].y, 230) << "70 pixels below the door";
    EXPECT_TRUE(VelmoraRole::tracking);
    eng::headless::advance(5.0f);
    support::pumpFor(150);
    std::vector<std::string> changes = mapChanges();
    ASSERT_EQ(changes.size(), 1u) << "one map change";
    // The stop may fall anywhere between 190 and 274, so the expected message takes the role's
    // actual position.
    const int stopY = me->getY();
    EXPECT_GT(stopY, 160 + 30);
    EXPECT_LT(stopY, 160 + 114);
    EXPECT_EQ(changes[0], WireBytes().u16(0).i32(10).i32(9001).u8(3).u16(me->getX()).u16(stopY).str());
    EXPECT_FALSE(me->isMoving());

    // The server moves the role to 9002, where the NPC stands.
    EnterGameBody second = first;
    second.mapId = second.resId = 9002;
    second.x = 1500;
    second.y = 900;
    second.effects = WireBytes().i32(1).raw(EnterGameBody::effect(300, 300, "e_door")).str();
    second.npcs = WireBytes().i32(1).raw(EnterGameBody::npc(33, 1, 1400, 1000, "npc_elder", 0, "elder")).str();
    enterGame(second);
    // Entering the map yields another role object, so the checks from here on use next instead of
    // me.
    VelmoraRole* next = GlobalData::getMainRole();
    ASSERT_NE(next, me);
    ASSERT_TRUE(next->isMoving()) << "the route goes on on the new map";
    EXPECT_EQ(next->getPath()[next->getPathCount() - 1].x, 1450);
    EXPECT_EQ(next->getPath()[next->getPathCount() - 1].y, 1000);
    EXPECT_FALSE(VelmoraWorld::getInstance()->isRouteActive()) << "the last leg ends the route";
    EXPECT_NE(next->getChildByTag(VelmoraRole::kFindRoadTag), nullptr) << "the path-finding icon came along";
    eng::headless::advance(3.0f);
    EXPECT_FALSE(next->isMoving());
    EXPECT_EQ(only("0x1301"), (std::vector<Request>{{"0x1301", {10, 33}}}));
    EXPECT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    VelmoraNpcRole* npc = GameScene::curGameScene->getRoleLayer()->getNpcById(33);
    ASSERT_NE(npc, nullptr);
    EXPECT_EQ(npc->direction, 2) << "turned toward the role on its right";
    EXPECT_EQ(mapChanges().size(), 1u);
}
