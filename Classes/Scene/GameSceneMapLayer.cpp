#include "Scene/GameSceneMapLayer.h"

#include "Util/velmora_mem.h"

GameSceneMapLayer* GameSceneMapLayer::create() {
    auto* l = new GameSceneMapLayer;
    l->autorelease();
    l->init();
    l->effects_ = eng::Node::create();
    l->addChild(l->effects_, 1);
    return l;
}

GameSceneMapLayer::~GameSceneMapLayer() {
    freeHints();
    VELMORA_FREE(text_);
}

void GameSceneMapLayer::freeHints() {
    for (int i = 0; i < hintCount_ && hints_; ++i) VELMORA_FREE(hints_[i].text);
    VELMORA_FREE(hints_);
    hints_ = nullptr;
    hintCount_ = 0;
}

void GameSceneMapLayer::initWithParam(int mapId, int resId, int flip, int8_t flag, char* text, int8_t mapByte,
                                      int hintCount, VelmoraMapHint* hints) {
    mapId_ = mapId;
    resId_ = resId;
    flip_ = flip;
    flag_ = flag;
    mapByte_ = mapByte;
    if (text != text_) VELMORA_FREE(text_);
    text_ = text;
    if (hints != hints_) freeHints();
    hints_ = hints;
    hintCount_ = hints ? hintCount : 0;
    loaded_ = true;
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
