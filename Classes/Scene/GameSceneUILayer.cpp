#include "Scene/GameSceneUILayer.h"

#include "eng/Ref.h"

GameSceneUILayer* GameSceneUILayer::create() {
    auto* layer = eng::makeAutoreleased<GameSceneUILayer>();
    layer->init();
    return layer;
}
