#include "Scene/GameScene.h"

#include "Net/velmora_chat.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Util/velmora_mem.h"
#include "eng/Scene.h"

GameScene* GameScene::curGameScene = nullptr;

GameScene* GameScene::create() {
    auto* layer = new GameScene;
    layer->autorelease();
    layer->init();
    VELMORA_ADD_CLASS_ADDR(layer);
    layer->scene_ = eng::Scene::create();
    layer->scene_->addChild(layer);
    layer->mapLayer_ = GameSceneMapLayer::create();
    layer->roleLayer_ = GameSceneRoleLayer::create();
    layer->uiLayer_ = GameSceneUILayer::create();
    layer->addChild(layer->mapLayer_, 0);
    layer->addChild(layer->roleLayer_, 1);
    layer->addChild(layer->uiLayer_, 2);
    layer->schedule([layer](float dt) { layer->speechLoop(dt); }, "speech", 1.0f);
    curGameScene = layer;
    return layer;
}

GameScene::~GameScene() {
    if (curGameScene == this) curGameScene = nullptr;
    VELMORA_REMOVE_CLASS_ADDR(this);
}

bool GameScene::isSceneMapReady() {
    return curGameScene && curGameScene->mapLayer_ && curGameScene->mapLayer_->isMapLoaded();
}

// A playback has ended: the next queued clip plays.
void GameScene::speechLoop(float) {
    if (!speechDone) return;
    speechDone = 0;
    playNewSpeech();
}
