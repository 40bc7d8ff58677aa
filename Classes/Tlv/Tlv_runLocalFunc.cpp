/*
 * Maps a numeric code to one client action: opening a panel on the running scene, sending a
 * request for the main role, walking, resuming a battle, closing the item info or calling through
 * a table of function pointers. The arguments arrive as longs; they are narrowed where an action
 * takes int, while the battle check compares them at full width. The table g_actions is the one
 * piece of state kept here, and it can be replaced entry by entry.
 */
#include "Tlv/Tlv_runLocalFunc.h"

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_roleinfo.h"
#include "Net/velmora_shop.h"
#include "Scene/BattleLayer.h"
#include "Scene/FriendLayer.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/MsgLayer.h"
#include "Scene/PackageGridInfoLayer.h"
#include "Scene/PackageLayer.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace {

TlvLocalActions defaults() {
    // The dispatcher calls the entries without a null test, so each one must be filled here and in
    // a replacement.
    TlvLocalActions a{};
    a.exitGame = &exitGame;
    a.friendDeleted = &FriendLayer::friendDeleted;
    a.friendToBlacklist = &FriendLayer::friendToBlacklist;
    a.stopPlayingRecord = &JniUtil::stopPlayingRecord;
    a.playSpeechById = &playSpeechById;
    return a;
}

TlvLocalActions g_actions = defaults();

void addToScene(eng::Node* panel) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    // Without a panel or a running scene the request is dropped silently.
    if (!panel || !scene) return;
    scene->addChild(panel, 0);
}

void openPackage(PackageLayer::PackageType type) { addToScene(PackageLayer::create(type)); }

// Plans a route across the world from where the role stands, then walks the part that lies on the
// current map. The route must be created first, because getWorldPathOfCurMap is not given the
// target.
void walkTo(int map, int x, int y, int npcRoleId) {
    // Comes first because the map layer of curGameScene is used below without a test of its own.
    if (!GameScene::isSceneMapReady()) return;
    VelmoraRole* role = GlobalData::getMainRole();
    if (!role) return;
    // The old walk ends before the position is read as the start of the new route. If no route is
    // found, the role stays stopped.
    role->stopAutoWalk();
    VelmoraWorld* world = VelmoraWorld::getInstance();
    world->createNewWorldPath(role->mapId, role->getX(), role->getY(), map, x, y);
    int count = 0;
    velmoraPointSt* points = nullptr;
    world->getWorldPathOfCurMap(VelmoraRole::canFly(), GameScene::curGameScene->getMapLayer()->getMap(), role->getX(),
                                role->getY(), &count, &points);
    if (count < 1 || !points) {
        VELMORA_FREE(points);  // an array that comes with no points is still ours
        return;
    }
    // Tracking and the NPC to talk to are set before the move starts. The array goes to move and
    // is not freed here.
    role->setTracking(true);
    role->setTrackingRoleId(npcRoleId);
    role->move(count, points);
}

// The round is a byte on the battle's side: a round outside 0..255 names no round.
void afterSelectPet(long battleId, long round) {
    if (!GameScene::curGameScene) return;
    // A missing child and a child of another type both give null here.
    auto* battle = dynamic_cast<BattleLayer*>(GameScene::curGameScene->getChildByTag(GameScene::kBattleLayerTag));
    // An answer that comes late is ignored: one for round 3 does nothing once curRound is 4, nor
    // does one for another battle.
    if (!battle || battle->battleId != battleId || round < 0 || round > 255 || battle->curRound != round) return;
    battle->doAfterSelectPet();
}

} // namespace

// A reference to the live table, so an assignment through it takes effect with the next call.
TlvLocalActions& Tlv_localActions() { return g_actions; }
void Tlv_resetLocalActions() { g_actions = defaults(); }

void Tlv_runLocalFunc(long code, long a, long b, long c, long d, long e) {
    eng::log("Tlv_runLocalFunc, code=%ld, %ld, %ld, %ld, %ld, %ld", code, a, b, c, d, e);
    switch (code) {
    case LOCALFUNC_OPEN_FRIENDS: return addToScene(FriendLayer::create());
    case LOCALFUNC_OPEN_BAG: return openPackage(PackageLayer::PACKAGE_BAG);
    case LOCALFUNC_SHOW_MY_INFO:
        if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_6_12(me->roleId, 0);
        return;
    case LOCALFUNC_OPEN_STORE:
        if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_13_35(me->roleId);
        return;
    case LOCALFUNC_WALK_TO:
        return walkTo(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(d));
    case LOCALFUNC_EXIT_GAME: return g_actions.exitGame();
    case LOCALFUNC_OPEN_MSG:
        // An open message layer is left as it is, even if a names another contact.
        if (MsgLayer::getInstance()) return;
        return addToScene(MsgLayer::create(static_cast<int>(a), 0, nullptr));
    case LOCALFUNC_AFTER_SELECT_PET: return afterSelectPet(a, b);
    case LOCALFUNC_FEED_PET: {
        PackageLayer* bag = PackageLayer::create(PackageLayer::PACKAGE_FEED_PET);
        // Set before the bag enters the scene; a is not used for this code.
        bag->setFeedPetId(static_cast<int>(b), static_cast<int>(c));
        return addToScene(bag);
    }
    case LOCALFUNC_PLAY_SPEECH:
        // Stops a running recording first, so two voices do not overlap.
        g_actions.stopPlayingRecord();
        g_actions.playSpeechById(static_cast<int>(a));
        return;
    case LOCALFUNC_OPEN_BANK_DEPOSIT: return openPackage(PackageLayer::PACKAGE_DEPOSIT);
    case LOCALFUNC_FRIEND_DELETED: return g_actions.friendDeleted();
    case LOCALFUNC_FRIEND_TO_BLACKLIST: return g_actions.friendToBlacklist();
    case LOCALFUNC_CLOSE_ITEM_INFO: return PackageGridInfoLayer::close();
    default: return;
    }
}
