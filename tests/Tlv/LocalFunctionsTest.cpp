// The local client functions of item 21, against the panels they open and recorders in place
// of the operations that leave nothing on stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/NetManager.h"
#include "Scene/BattleLayer.h"
#include "Scene/FriendLayer.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/MsgLayer.h"
#include "Scene/PackageGridInfoLayer.h"
#include "Scene/PackageLayer.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "TlvTestSupport.h"
#include "eng/Headless.h"
#include "support/EnterGameBody.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"

using namespace tlvtest;

namespace {

// Runs item 21 scripts and checks what each local function code leaves behind: a panel under the
// running scene, a changed main role or battle, a frame at a loopback peer, or an entry in this
// shared call log. The fixture swaps the replaceable operations for recorders that append here,
// and restores them and the global role and world state after each test. A test first builds the
// state it needs, with mapWithRole() where a map or main role matters, then sends one encoded call
// and reads the result from the layer singletons, the role or the log.
std::vector<std::string> g_calls;

class ItemInfo : public PackageGridInfoLayer {
public:
    static ItemInfo* make() { return new ItemInfo(); }  // autoreleased by its base
};

class LocalFunctions : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The log outlives the fixture, so entries of an earlier test would otherwise still be in
        // it.
        g_calls.clear();
        TlvLocalActions& a = Tlv_localActions();
        a.exitGame = [] { g_calls.push_back("exitGame"); };
        a.friendDeleted = [] { g_calls.push_back("friendDeleted"); };
        a.friendToBlacklist = [] { g_calls.push_back("friendToBlacklist"); };
        a.stopPlayingRecord = [] { g_calls.push_back("stopPlayingRecord"); };
        // The id becomes part of the entry, so a test can tell which argument was passed on and
        // not just that the call happened.
        a.playSpeechById = [](int id) {
            g_calls.push_back("playSpeechById " + std::to_string(id));
            return true;
        };
    }
    // The main role, the world and the two tracking statics are global and survive the fixture.
    // Left as they are, a walk in one test would make the next one see tracking already true.
    void TearDown() override {
        Tlv_resetLocalActions();
        GlobalData::freeMainRole();
        VelmoraWorld::destroyInstance();
        VelmoraRole::tracking = false;
        VelmoraRole::trackingRoleId = -1;
        ScriptTest::TearDown();
    }
    // Encodes the code and five arguments as six 32-bit values, 24 bytes in all. Arguments left
    // out go out as 0, so the item has the same length for every code.
    static void call(long code, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0) {
        run(item(21, s32(static_cast<int>(code)) + s32(static_cast<int>(a)) + s32(static_cast<int>(b)) +
                         s32(static_cast<int>(c)) + s32(static_cast<int>(d)) + s32(static_cast<int>(e))));
    }
    // A map scene whose map 7 is loaded, and a main role on it at (100, 200).
    VelmoraRole* mapWithRole(bool loaded = true) {
        // The member holds the scene, so it stays alive after this helper returns. A second call
        // replaces it along with the main role.
        game = GameScene::create();
        // The generated map 9001 as map 7, and a world graph that knows map 7 alone.
        support::useGeneratedResources();
        if (loaded) game->getMapLayer()->initWithParam(7, 9001, 0, 0, getStringCopy("m"), 0, 0, nullptr);
        // The bytes are u16 1, i32 7 and u16 0. Since map 8 is not in this graph, a walk to it
        // finds no route.
        const std::string graph = support::WireBytes().u16(1).i32(7).u16(0).str();
        VelmoraWorld::getInstance()->loadWorldPath(graph.data(), static_cast<long>(graph.size()));
        auto* role = new VelmoraRole();  // autoreleased
        role->mapId = 7;
        role->updatePosition(100, 200);
        GlobalData::setMainRole(role);
        return role;
    }
    eng::RefPtr<GameScene> game;
};

template <class T>
T* childOf(eng::Node* parent) {
    for (eng::Node* c : parent->getChildren())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

TEST_F(LocalFunctions, PanelCodesAddTheirPanelToTheRunningScene) {
    struct Case {
        const char* name;
        long code, a, b, c;
        PackageLayer::PackageType type;
        int feedA, feedB;
    };
    // The arguments differ from each other, so feedA 6 and feedB 7 can only have come from b and
    // c. The other two codes must leave both at 0 although the same arguments are sent.
    const Case cases[] = {
        {"bag", LOCALFUNC_OPEN_BAG, 5, 6, 7, PackageLayer::PACKAGE_BAG, 0, 0},
        {"bank deposit", LOCALFUNC_OPEN_BANK_DEPOSIT, 5, 6, 7, PackageLayer::PACKAGE_DEPOSIT, 0, 0},
        {"feed pet takes b and c", LOCALFUNC_FEED_PET, 5, 6, 7, PackageLayer::PACKAGE_FEED_PET, 6, 7},
    };
    // No pass closes its panel. The next call therefore has to replace it, which is why the child
    // count must still be 1 from the second pass on.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        call(k.code, k.a, k.b, k.c);
        PackageLayer* bag = PackageLayer::getInstance();
        ASSERT_NE(bag, nullptr);
        EXPECT_EQ(bag->getParent(), scene);
        EXPECT_EQ(bag->getLocalZOrder(), 0);
        EXPECT_EQ(bag->getType(), k.type);
        EXPECT_EQ(bag->getFeedPetA(), k.feedA);
        EXPECT_EQ(bag->getFeedPetB(), k.feedB);
        EXPECT_EQ(scene->getChildrenCount(), 1u) << "the panel before it is closed";
    }

    call(LOCALFUNC_OPEN_FRIENDS);
    ASSERT_NE(FriendLayer::getInstance(), nullptr);
    EXPECT_EQ(FriendLayer::getInstance()->getParent(), scene);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(LocalFunctions, MessageWindowOpensForContactAOnlyWhenNoneIsOpen) {
    call(LOCALFUNC_OPEN_MSG, 4321, 9, 9);
    MsgLayer* msg = MsgLayer::getInstance();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->getParent(), scene);
    EXPECT_EQ(msg->getContactRoleId(), 4321);
    EXPECT_EQ(msg->getLayoutFlag(), 0);
    EXPECT_FALSE(msg->hasNameBanner());

    // A different contact is asked for while the window is open. The same pointer and one child
    // show that the call was ignored, and that no second window was stacked or swapped in.
    call(LOCALFUNC_OPEN_MSG, 99);
    EXPECT_EQ(MsgLayer::getInstance(), msg);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(LocalFunctions, CodesWithoutStageEffectCallTheirOperation) {
    const struct {
        long code;
        std::vector<std::string> calls;
    } cases[] = {
        {LOCALFUNC_EXIT_GAME, {"exitGame"}},
        {LOCALFUNC_FRIEND_DELETED, {"friendDeleted"}},
        {LOCALFUNC_FRIEND_TO_BLACKLIST, {"friendToBlacklist"}},
        {LOCALFUNC_PLAY_SPEECH, {"stopPlayingRecord", "playSpeechById 1"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        g_calls.clear();
        // Five different arguments go to every code. Only the speech id appears in the log, as 1,
        // so it is taken from a. Comparing whole vectors also fixes the order: the record stops
        // before the speech starts.
        call(k.code, 1, 2, 3, 4, 5);
        EXPECT_EQ(g_calls, k.calls);
        EXPECT_EQ(scene->getChildrenCount(), 0u);
    }
}

TEST_F(LocalFunctions, UnlistedCodesAndCodesWithoutTheirTargetDoNothing) {
    VelmoraRole* role = mapWithRole();
    // Auto walk serves as a tripwire: a walk request ends it even when no route exists, so a code
    // wrongly handled as a walk would show up here.
    role->autoWalk();
    const long codes[] = {0, 1, 0x10000, 0x10007, 0x1000D, 0x20000, 0x20004, 0x30001, -0x10001,
                          // No battle layer, and no item detail popup, is open.
                          LOCALFUNC_AFTER_SELECT_PET, LOCALFUNC_CLOSE_ITEM_INFO};
    for (long code : codes) {
        SCOPED_TRACE(code);
        call(code, 7, 100, 200, 5, 0);
        EXPECT_EQ(scene->getChildrenCount(), 0u);
        EXPECT_TRUE(g_calls.empty());
        EXPECT_TRUE(role->isAutoWalking());
        EXPECT_FALSE(role->isMoving());
    }
}

TEST_F(LocalFunctions, CloseItemInfoRemovesTheOpenDetailPopup) {
    ItemInfo* info = ItemInfo::make();
    scene->addChild(info);
    ASSERT_EQ(PackageGridInfoLayer::getInstance(), info);
    call(LOCALFUNC_CLOSE_ITEM_INFO);
    // The popup can still be read after the scene has let it go, because its autorelease reference
    // lasts until the pool drains and no frame is stepped here.
    EXPECT_EQ(info->getParent(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

// The order of the blocks matters. Nothing in this test resets the tracking statics, so the cases
// that expect no tracking must come before the one that starts it.
TEST_F(LocalFunctions, WalkToDependsOnTheMapAndTheRoute) {
    {
        SCOPED_TRACE("before the map is loaded nothing happens, not even the stop");
        VelmoraRole* role = mapWithRole(false);
        role->autoWalk();
        call(LOCALFUNC_WALK_TO, 7, 300, 400, 55);
        EXPECT_TRUE(role->isAutoWalking());
        EXPECT_FALSE(role->isMoving());
        EXPECT_FALSE(VelmoraRole::tracking);
    }
    {
        SCOPED_TRACE("no route to the map: the role stops roaming and stays");
        VelmoraRole* role = mapWithRole();
        role->autoWalk();
        // Map 8 is unknown to the graph. Auto walk ends all the same, so the stop comes before the
        // outcome of the route search, while the tracking fields stay untouched.
        call(LOCALFUNC_WALK_TO, 8, 300, 400, 55);
        EXPECT_FALSE(role->isAutoWalking());
        EXPECT_FALSE(role->isMoving());
        EXPECT_FALSE(VelmoraRole::tracking);
        EXPECT_EQ(role->getTrackingRoleId(), -1);
    }
    {
        SCOPED_TRACE("a route: the role tracks the NPC and walks, owning the path");
        VelmoraRole* role = mapWithRole();
        role->autoWalk();
        call(LOCALFUNC_WALK_TO, 7, 300, 400, 55);
        EXPECT_FALSE(role->isAutoWalking());
        EXPECT_TRUE(role->isMoving());
        EXPECT_TRUE(VelmoraRole::tracking);
        EXPECT_EQ(role->getTrackingRoleId(), 55);
    }
    {
        SCOPED_TRACE("no main role");
        GlobalData::freeMainRole();
        // Tracking is still on from the block before, so this block checks only that the call gets
        // by without a role and does not create one.
        call(LOCALFUNC_WALK_TO, 7, 300, 400, 55);
        EXPECT_EQ(GlobalData::getMainRole(), nullptr);
    }
}

TEST_F(LocalFunctions, AfterSelectPetNeedsTheRunningBattleAndRound) {
    struct Case {
        const char* what;
        long battleId, round;
        int curRound;
        bool continues;
    };
    // The battle keeps its round in one byte, while the script sends 32 bits. 259 is 256 + 3 and
    // -253 is 3 - 256, so both have the low byte 3, and 256 has the low byte 0. They must be
    // refused, so the script's round may not be narrowed before comparing.
    const Case cases[] = {
        {"this battle and round", 9, 3, 3, true},
        {"another battle", 8, 3, 3, false},
        {"another round", 9, 4, 3, false},
        {"a round that only matches as a byte", 9, 259, 3, false},
        {"round 256 against round 0", 9, 256, 0, false},
        {"a negative round", 9, -253, 3, false},
    };
    mapWithRole();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* battle = new BattleLayer();  // autoreleased
        battle->battleId = 9;
        battle->curRound = static_cast<uint8_t>(c.curRound);
        battle->velmora_curPkState = BattleLayer::PK_STATE_MAN_OPTION;
        game->addChild(battle, 0, GameScene::kBattleLayerTag);
        call(LOCALFUNC_AFTER_SELECT_PET, c.battleId, c.round);
        EXPECT_EQ(battle->velmora_curPkState,
                  c.continues ? BattleLayer::PK_STATE_WAIT_RESULT : BattleLayer::PK_STATE_MAN_OPTION);
        // The next case adds its battle under the same tag, so this one must be gone first.
        battle->removeFromParent();
    }
}

TEST_F(LocalFunctions, RequestsGoOutWithTheMainRolesId) {
    LoopbackPeer peer;
    NetManager::g_connect("127.0.0.1", peer.port());
    // The connection comes up while frames are pumped, so requests have to wait until the manager
    // reports state 2.
    ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    call(LOCALFUNC_SHOW_MY_INFO);
    call(LOCALFUNC_OPEN_STORE);  // no main role yet: neither goes out
    auto* role = new VelmoraRole();
    // Four different bytes make a wrong byte order visible in the frames.
    role->roleId = 0x0A0B0C0D;
    GlobalData::setMainRole(role);
    call(LOCALFUNC_SHOW_MY_INFO, 5, 6);
    call(LOCALFUNC_OPEN_STORE, 5, 6);
    ASSERT_TRUE(peer.waitForFrames(2));
    // The exact list also covers the two calls made without a role: had either gone out, its frame
    // would stand before these. The arguments 5 and 6 must not appear.
    EXPECT_EQ(peer.frames(), (std::vector<std::string>{
                                 LoopbackPeer::frame(0x1517, u16(0) + s32(0x0A0B0C0D) + s32(0) + s32(1)),
                                 LoopbackPeer::frame(0x1C44, u16(0) + s32(0x0A0B0C0D)),
                             }));
    // The manager is global, so the connection is closed before the peer goes out of scope.
    NetManager::g_close();
}

} // namespace
