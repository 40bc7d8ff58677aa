#include "Scene/RoleListSceneLayer.h"

#include "Util/velmora_mem.h"
#include "eng/Scene.h"

RoleListSceneLayer::RoleListSceneLayer(Velmora_Protocal_1_3* record) : record_(record) { VELMORA_ADD_CLASS_ADDR(this); }

RoleListSceneLayer::~RoleListSceneLayer() { velmora_free_1_3(record_); }

eng::Scene* RoleListSceneLayer::scene(Velmora_Protocal_1_3* record) {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new RoleListSceneLayer(record);  // autoreleased by its base
    layer->init();
    s->addChild(layer, 0, kLayerTag);
    return s;
}
