#include "Scene/GameSceneRoleLayer.h"

#include "Model/VelmoraNpcRole.h"
#include "eng/Ref.h"

GameSceneRoleLayer* GameSceneRoleLayer::create() {
    auto* layer = eng::makeAutoreleased<GameSceneRoleLayer>();
    layer->init();
    return layer;
}

void GameSceneRoleLayer::addRole(VelmoraRole* role) {
    if (VelmoraRole* old = getRoleById(role->roleId)) old->removeFromParent();
    addChild(role);
}

VelmoraRole* GameSceneRoleLayer::getRoleById(int id) const {
    for (eng::Node* n : getChildren()) {
        auto* r = dynamic_cast<VelmoraRole*>(n);
        if (r && r->kind == 0 && r->roleId == id) return r;
    }
    return nullptr;
}

void GameSceneRoleLayer::addNpc(VelmoraNpcRole* npc) {
    if (VelmoraNpcRole* old = getNpcById(npc->roleId)) old->removeFromParent();
    addChild(npc);
}

VelmoraNpcRole* GameSceneRoleLayer::getNpcById(int id) const {
    for (eng::Node* n : getChildren()) {
        auto* r = dynamic_cast<VelmoraNpcRole*>(n);
        if (r && r->roleId == id) return r;
    }
    return nullptr;
}
