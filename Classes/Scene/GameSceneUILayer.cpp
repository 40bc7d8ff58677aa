#include "Scene/GameSceneUILayer.h"

#include "Common/GlobalData.h"

GameSceneUILayer* GameSceneUILayer::create() {
    auto* l = new GameSceneUILayer;
    l->autorelease();
    l->init();
    return l;
}

void GameSceneUILayer::updateHeroAndPetInfo(const Velmora_Protocal_1_7* info) {
    if (info) GlobalData::setBasicInfo(*info);
}
