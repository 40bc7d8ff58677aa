#include "Scene/GameSceneMapLayer.h"


GameSceneMapLayer* GameSceneMapLayer::create() {
    auto* l = new GameSceneMapLayer;
    l->autorelease();
    l->init();
    l->effects_ = eng::Node::create();
    l->addChild(l->effects_, 1);
    return l;
}

void GameSceneMapLayer::initWithParam(int mapId, int resId, int flip, int8_t flag, char* text, int8_t mapByte,
                                      int hintCount, VelmoraMapHint* hints) {
    auto* map = new VelmoraMap;  // autoreleased by its base
    map->mapId = mapId;
    map->resId = resId;
    map->flip = flip;
    map->flag = flag == 1 ? 1 : 0;
    map->extra = mapByte;
    if (map_) {
        // A text or hint array handed back to the new map must survive the old one.
        map_->disown(text, hints);
        map_->removeFromParent();
    }
    map->setName(text);
    map->setHints(hintCount, hints);
    map_ = map;
    addChild(map_, 0);
}

void GameSceneMapLayer::setMapEffect(int count, const VelmoraMapEffect* effects) {
    effects_->removeAllChildren();
    for (int i = 0; i < count && effects; ++i) {
        eng::Node* e = eng::Node::create();
        e->setName(effects[i].name ? effects[i].name : "");
        e->setPosition(static_cast<float>(effects[i].x), static_cast<float>(effects[i].y));
        effects_->addChild(e);
    }
}

void GameSceneMapLayer::setViewPos(int x, int y) { viewPos_ = eng::Vec2(static_cast<float>(x), static_cast<float>(y)); }
