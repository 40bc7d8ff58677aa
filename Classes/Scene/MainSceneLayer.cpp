#include "Scene/MainSceneLayer.h"

#include "Util/velmora_mem.h"
#include "eng/Scene.h"

MainSceneLayer::MainSceneLayer() { VELMORA_ADD_CLASS_ADDR(this); }

eng::Scene* MainSceneLayer::scene() {
    eng::Scene* s = eng::Scene::create();
    auto* layer = new MainSceneLayer;  // autoreleased by its base
    layer->init();
    s->addChild(layer, 0, MAIN_SCENE_TAG);
    return s;
}
