#include "Scene/GameSceneRoleLayer.h"

#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"

GameSceneRoleLayer* GameSceneRoleLayer::create() {
    auto* l = new GameSceneRoleLayer;
    l->autorelease();
    l->init();
    return l;
}

void GameSceneRoleLayer::place(VelmoraRole* role) {
    // Mirrored in float: the server's y may be INT_MIN, whose int negation overflows.
    role->setPosition(static_cast<float>(role->getX()), -static_cast<float>(role->getY()));
    addChild(role, role->getY());
}

void GameSceneRoleLayer::setMe(VelmoraRole* role) {
    if (!role) return;
    addRole(role);
    me_ = role;
}

void GameSceneRoleLayer::addRole(VelmoraRole* role) {
    if (!role) return;
    if (role->getParent() == this) return;
    delRole(role->roleId);
    place(role);
}

VelmoraRole* GameSceneRoleLayer::addRole(int32_t id, int x, int y, char* look, char* name, int nameLen, char* title,
                                         int titleLen, uint32_t state, char* boundType, uint8_t r, uint8_t g,
                                         uint8_t b) {
    auto* role = new VelmoraRole;  // autoreleased
    role->roleId = id;
    if (GameScene::curGameScene && GameScene::curGameScene->getMapLayer())
        role->mapId = GameScene::curGameScene->getMapLayer()->getMapId();
    role->updatePosition(x, y);
    role->lookType = look;
    role->boundAniType = boundType;
    role->r = r;
    role->g = g;
    role->b = b;
    role->setRoleName(name, nameLen);
    role->setChenhao(title, titleLen);
    role->stateFlags = state;
    role->initRoleAni();
    role->initRoleInMap();
    role->stand();
    addRole(role);
    return role;
}

void GameSceneRoleLayer::delRole(int32_t id) {
    VelmoraRole* role = getRoleById(id);
    if (!role) return;
    if (role == me_) me_ = nullptr;
    role->removeFromParent();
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
    npc->updateNpcTaskState(npc->taskState);
    place(npc);
}

void GameSceneRoleLayer::delNpc(int32_t id) {
    if (VelmoraNpcRole* npc = getNpcById(id)) npc->removeFromParent();
}

VelmoraNpcRole* GameSceneRoleLayer::getNpcById(int32_t id) const {
    for (eng::Node* n : getChildren()) {
        auto* npc = dynamic_cast<VelmoraNpcRole*>(n);
        if (npc && npc->roleId == id) return npc;
    }
    return nullptr;
}
