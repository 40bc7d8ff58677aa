/*
 * Keeps the roles on the map, places them on screen and turns taps into talks, menus or walks.
 * Roles hold map positions with y counted down; before the children are drawn, visit converts
 * these to screen positions from the camera centre kept by the scene. Touch handling goes the
 * other way: it measures the tap from where the main role is drawn and adds that offset to its map
 * position, so it relies on that placement. Players and NPCs share one child list and are told
 * apart by kind, while me_ is shielded from replacement and removal by another record with its id.
 */
#include "Scene/GameSceneRoleLayer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "Model/MapWorldRequests.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_closeWin.h"
#include "Tlv/Tlv_sendData.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/AnimationRole.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/CallFunc.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/Touch.h"
#include "gui/QNMenu.h"

namespace {
// Script bytes of the actions, in order.
std::string scriptOf(std::initializer_list<Tlv_common*> actions) {
    TlvPacker packer;
    for (Tlv_common* a : actions) packer.addTlv(a);
    char* data = packer.getTlvData();
    // The packer's length is used, so zero bytes inside the script are kept.
    std::string s = data ? std::string(data, static_cast<size_t>(packer.getTlvDatalen())) : std::string();
    VELMORA_FREE(data);
    return s;
}

// The index is the value that reaches roleInfo through onClickFriendItem: the third entry sends 2.
// Order and count are tied to the loop of 7 in onTouchEnded.
const char* const kPlayerMenu[] = {"切磋", "邀请入队", "交易", "入帮", "查看资料", "加为好友", "观战"};
} // namespace

GameSceneRoleLayer::GameSceneRoleLayer() { VELMORA_ADD_CLASS_ADDR(this); }

GameSceneRoleLayer* GameSceneRoleLayer::create() {
    auto* l = new GameSceneRoleLayer;  // autoreleased by its base
    if (!l->init()) return nullptr;
    return l;
}

bool GameSceneRoleLayer::init() {
    if (!CommonLayer::init()) return false;
    schedule([this](float dt) { loop(dt); }, "loop", 1.0f);
    eng::TouchListener* listener = eng::TouchListener::forwardingTo(this);
    listener->setSwallowTouches(true);
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener, this);
    return true;
}

void GameSceneRoleLayer::setMe(VelmoraRole* role) {
    if (!role) return;
    if (me_ && me_ != role) {
        VelmoraRole* old = me_;
        // Cleared before the removal, which may destroy the old role. It also lets addRole accept
        // a new main role with the same id, which it would refuse while me_ is set.
        me_ = nullptr;
        old->removeFromParent();
    }
    addRole(role);
    me_ = role;
}

void GameSceneRoleLayer::addRole(VelmoraRole* role) {
    if (!role || role->getParent() == this) return;
    // With main role 7, another player object with id 7 stops here; me_ itself passes.
    if (me_ && role != me_ && role->kind == 0 && role->roleId == me_->roleId) {
        eng::log("GameSceneRoleLayer: a record for the main role's id %d refused", role->roleId);
        return;
    }
    if (VelmoraRole* old = getRoleById(role->roleId)) old->removeFromParent();
    // Map y is the z order: a role at y 500 is drawn over one at y 300.
    addChild(role, role->getY());
}

VelmoraRole* GameSceneRoleLayer::addRole(int32_t id, int x, int y, char* look, char* name, int nameLen, char* title,
                                         int titleLen, uint32_t state, char* overlay, uint8_t r, uint8_t g,
                                         uint8_t b) {
    auto* role = new VelmoraRole;  // autoreleased
    role->roleId = id;
    if (scene_ && scene_->getMapLayer()) role->mapId = scene_->getMapLayer()->getMapId();
    role->updatePosition(x, y);
    role->lookType = look;
    role->boundAniType = overlay;
    role->r = r;
    role->g = g;
    role->b = b;
    role->setRoleName(name, nameLen);
    role->setChenhao(title, titleLen);
    role->stateFlags = state;
    role->initRoleAni();
    role->initRoleInMap();
    role->stand();
    // Refused when the id is the main role's; the role is still returned, but with no parent to
    // hold it.
    addRole(role);
    return role;
}

void GameSceneRoleLayer::delRole(int32_t id) {
    if (me_ && me_->roleId == id) {
        eng::log("GameSceneRoleLayer: the main role %d is not removed", id);
        return;
    }
    if (VelmoraRole* role = getRoleById(id)) role->removeFromParent();
}

VelmoraRole* GameSceneRoleLayer::getRoleById(int32_t id) const {
    for (eng::Node* n : getChildren()) {
        auto* role = dynamic_cast<VelmoraRole*>(n);
        if (role && role->kind == 0 && role->roleId == id) return role;
    }
    return nullptr;
}

void GameSceneRoleLayer::addNpc(VelmoraNpcRole* npc) {
    if (!npc || npc->getParent() == this) return;
    delNpc(npc->roleId);
    // Applies the state the NPC already carries, so that its icon is there when it is added.
    npc->updateNpcTaskState(npc->taskState);
    addChild(npc, npc->getY());
}

void GameSceneRoleLayer::delNpc(int32_t id) {
    if (VelmoraNpcRole* npc = getNpcById(id)) npc->removeFromParent();
}

VelmoraNpcRole* GameSceneRoleLayer::getNpcById(int32_t id) const {
    for (eng::Node* n : getChildren()) {
        auto* npc = dynamic_cast<VelmoraNpcRole*>(n);
        if (npc && npc->kind == 1 && npc->roleId == id) return npc;
    }
    return nullptr;
}

void GameSceneRoleLayer::visit(eng::Renderer& renderer, const eng::AffineTransform& parentToWorld,
                               uint8_t parentOpacity) {
    if (isVisible()) updateRolesDrawPosition();
    CommonLayer::visit(renderer, parentToWorld, parentOpacity);
}

void GameSceneRoleLayer::updateRolesDrawPosition() {
    if (!me_ || !scene_ || !GameScene::isSceneMapReady()) return;
    const VelmoraMap* map = scene_->getMapLayer() ? scene_->getMapLayer()->getMap() : nullptr;
    if (!map) return;
    const int64_t VW = VisibleRect::getVisibleWidth(), VH = VisibleRect::getVisibleHeight();
    // A view of 960 x 540, a map height of 1500 and a centre of (700, 600) give viewLeft 220 and
    // viewTop 630; a role at map (800, 900) is then drawn at (580, 270) from the view's corner.
    const int64_t viewLeft = int64_t{scene_->getScreenCenterX()} - VW / 2;
    const int64_t viewTop = int64_t{map->getPixelHeight()} - scene_->getScreenCenterY() - VH / 2;
    const eng::Vec2 lb = VisibleRect::leftBottom();
    for (eng::Node* n : getChildren()) {
        auto* role = dynamic_cast<VelmoraRole*>(n);
        if (!role) continue;
        const eng::Vec2 at(lb.x + static_cast<float>(role->getX() - viewLeft),
                           lb.y + static_cast<float>(VH - (role->getY() - viewTop)));
        if (!(role->getPosition() == at)) role->setPosition(at);  // unchanged: the transform stays
    }
}

void GameSceneRoleLayer::loop(float) {
    if (!me_) return;
    // Ids are gathered first, because delRole changes the child list being walked.
    std::vector<int32_t> far;
    for (eng::Node* n : getChildren()) {
        auto* role = dynamic_cast<VelmoraRole*>(n);
        if (!role || role->kind != 0 || role->roleId == me_->roleId) continue;
        // Either distance is enough: 959 across and 539 down stays, 960 across goes. The 64-bit
        // difference cannot overflow.
        if (std::llabs(int64_t{me_->getX()} - role->getX()) >= 960 || std::llabs(int64_t{me_->getY()} - role->getY()) >= 540)
            far.push_back(role->roleId);
    }
    for (int32_t id : far) delRole(id);
}

bool GameSceneRoleLayer::onTouchBegan(eng::Touch* touch) {
    if (!me_) return false;
    VelmoraMap* map = GameScene::isSceneMapReady() ? GameScene::curGameScene->getMapLayer()->getMap() : nullptr;
    if (map) {
        if (AnimationRole* mark = VelmoraRole::createRoleActionByType("e_mouse")) {
            const eng::Vec2 at = touch->getLocation();
            const int64_t dx = static_cast<int64_t>(at.x - me_->getPositionX());
            const int64_t dy = static_cast<int64_t>(at.y - me_->getPositionY());
            // The mark becomes a child of the map, so it scrolls with it. With the main role at
            // map (800, 900) and drawn at (580, 270), a tap at (630, 250) and a map height of
            // 1500, the mark goes to (850, 580).
            mark->setPosition(static_cast<float>(me_->getX() + dx),
                              static_cast<float>(int64_t{map->getPixelHeight()} + dy - me_->getY()));
            map->addChild(mark, kTapMarkZ);
            mark->play("show", 0, eng::CallFunc::create([this, mark] { onSelAnimComplete(mark); }));
        }
    }
    return true;
}

void GameSceneRoleLayer::onSelAnimComplete(eng::Node* mark) {
    if (mark) mark->removeFromParent();
}

void GameSceneRoleLayer::onTouchEnded(eng::Touch* touch) {
    if (!me_ || !GameScene::isSceneMapReady()) return;
    // Done before the follower check, so a follower's tap also ends an automatic walk.
    me_->stopAutoWalk();
    if (me_->stateFlags & VelmoraRole::kFollowerFlag) {
        Tlv_toast::show("您在队伍中，请听队长指挥!");
        return;
    }
    const eng::Vec2 at = touch->getLocation();
    const int64_t dx = static_cast<int64_t>(at.x - me_->getPositionX());
    const int64_t dy = static_cast<int64_t>(at.y - me_->getPositionY());
    // Screen y grows upward and map y downward, hence the minus: from (800, 900) an offset of (50,
    // -20) means (850, 920).
    const int64_t tx = me_->getX() + dx, ty = me_->getY() - dy;
    const int64_t VW = VisibleRect::getVisibleWidth(), VH = VisibleRect::getVisibleHeight();
    // Only taps near the main role can pick someone: in a 960 x 540 view, less than 240 across and
    // less than 135 up or down. Farther taps walk.
    if (std::llabs(dx) < VW / 4 && std::llabs(dy) < VH / 4) {
        std::vector<VelmoraNpcRole*> npcs;
        std::vector<VelmoraRole*> players;
        for (eng::Node* n : getChildren()) {
            auto* role = dynamic_cast<VelmoraRole*>(n);
            if (!role || (role->kind == 0 && role->roleId == me_->roleId)) continue;
            const int64_t x = role->getX(), y = role->getY();
            // The box reaches 37 pixels to each side and 132 up from the role's map point: at
            // (900, 700) it spans x 863 to 937 and y 568 to 700.
            if (tx < x - 37 || tx > x + 37 || ty < y - 132 || ty > y) continue;
            if (auto* npc = dynamic_cast<VelmoraNpcRole*>(role); npc && npc->kind == 1) npcs.push_back(npc);
            else players.push_back(role);
        }
        // NPCs go before players, so a player whose box overlaps a touched NPC's is not picked.
        if (npcs.size() == 1) {
            VelmoraNpcRole* npc = npcs.front();
            npc->direction = npc->getX() < me_->getX() ? 2 : 6;
            npc->stand();
            mapWorldRequests().talkToNpc(me_->roleId, npc->roleId);
            Tlv_waitMsgbox::show();
            return;
        }
        if (npcs.size() > 1) {
            NpcChoice choice;
            choice.title = "请选择NPC";
            choice.okCaption = "确定";
            choice.cancelCaption = "取消";
            choice.width = static_cast<int>(VW / 3);
            choice.height = static_cast<int>(VH / 2);
            for (VelmoraNpcRole* npc : npcs) {
                NpcChoice::Entry e;
                e.id = 0;
                if (npc->getRoleName() && npc->getRoleNamelen() > 0)
                    e.text.assign(npc->getRoleName(), static_cast<size_t>(npc->getRoleNamelen()));
                // Each entry carries the main role's id and then its NPC's; the send itself sits
                // in okScript, shared by all entries.
                e.script = scriptOf({new Tlv_clearData, new Tlv_addData(me_->roleId, 4), new Tlv_addData(npc->roleId, 4)});
                choice.entries.push_back(std::move(e));
            }
            choice.okScript = scriptOf({new Tlv_sendData(0x1301), new Tlv_closeWin});
            choice.cancelScript = scriptOf({new Tlv_closeWin});
            mapWorldRequests().chooseNpc(choice);
            return;
        }
        if (!players.empty()) {
            // The id is kept, not the pointer, since loop may drop the player while the menu is
            // open.
            selectedPlayer_ = players.front()->roleId;
            hasSelectedPlayer_ = true;
            QNMenu* menu = QNMenu::create(at, eng::Size(100, 280), 40);
            eng::Scene* running = eng::Director::getInstance()->getRunningScene();
            if (!menu || !running) return;
            menu->setCallback([this](int value) { onClickFriendItem(value); });
            menu->setItemImg("gui/sbtn_blue.png", "gui/sbtn_blue.png");
            for (int i = 0; i < 7; ++i) menu->addItem(kPlayerMenu[i], i);
            running->addChild(menu, 0, kMenuTag);
            return;
        }
    }
    VelmoraWorld::getInstance()->stopWorldPath();
    VelmoraMap* map = GameScene::curGameScene->getMapLayer()->getMap();
    int count = 0;
    velmoraPointSt* points = nullptr;
    // A 64-bit sum beyond the int range is pinned to its end instead of wrapping.
    auto toInt = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    map->findPath(VelmoraRole::canFly(), me_->getX(), me_->getY(), toInt(tx), toInt(ty), &count, &points, false);
    me_->setTracking(false);
    me_->move(count, points);
    // An array that came with no points is freed here; a filled one is left to move.
    if (count <= 0) VELMORA_FREE(points);
}

void GameSceneRoleLayer::onClickFriendItem(int value) {
    if (hasSelectedPlayer_ && me_) mapWorldRequests().roleInfo(selectedPlayer_, me_->roleId, value);
    // The menu closes whether or not a request went out.
    if (eng::Scene* running = eng::Director::getInstance()->getRunningScene()) running->removeChildByTag(kMenuTag);
}
