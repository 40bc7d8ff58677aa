/*
 * Builds the map scene with its map, role and status layers, and lets a battle take the world off
 * and put it back. create wires the layers together and publishes the scene through curGameScene,
 * which onEnter and onExit keep in step with the scene on display. hide and show are a pair: hide
 * takes an extra reference on two layers, which show or the destructor gives back.
 */
#include "Scene/GameScene.h"

#include "Model/VelmoraMap.h"
#include "Net/velmora_chat.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/TextureCache.h"

GameScene* GameScene::curGameScene = nullptr;

GameScene::GameScene() { VELMORA_ADD_CLASS_ADDR(this); }

GameScene::~GameScene() {
    // A newer scene may have taken curGameScene already; only the owner clears it.
    if (curGameScene == this) curGameScene = nullptr;
    // A scene that goes while hidden (a battle open at a return to login) still holds the
    // layers hide() took off.
    if (!shown_) {
        for (eng::Node* layer : {static_cast<eng::Node*>(roleLayer_), static_cast<eng::Node*>(uiLayer_)})
            if (layer) layer->release();
    }
}

bool GameScene::init() {
    if (!CommonLayer::init()) return false;
    schedule([this](float dt) { loop(dt); }, "loop", 1.0f);
    return true;
}

GameScene* GameScene::create() {
    auto* layer = new GameScene;  // autoreleased by its base
    layer->init();
    // Published before the layers exist, so code run while they are built finds a scene whose
    // layer getters are still null.
    curGameScene = layer;
    layer->scene_ = eng::Scene::create();
    layer->scene_->addChild(layer);
    layer->mapLayer_ = new GameSceneMapLayer;  // bare: filled by initWithParam
    layer->mapLayer_->setGameScene(layer);
    layer->addChild(layer->mapLayer_, -10);
    layer->roleLayer_ = GameSceneRoleLayer::create();
    layer->roleLayer_->setGameScene(layer);
    layer->addChild(layer->roleLayer_, 0);
    layer->uiLayer_ = GameSceneUILayer::create();
    layer->uiLayer_->setGameScene(layer);
    layer->addChild(layer->uiLayer_, 0);
    return layer;
}

void GameScene::onEnter() {
    CommonLayer::onEnter();
    curGameScene = this;
}

void GameScene::onExit() {
    CommonLayer::onExit();
    if (curGameScene == this) curGameScene = nullptr;
    eng::TextureCache::getInstance()->removeUnusedTextures();
}

bool GameScene::isSceneMapReady() {
    return curGameScene && curGameScene->mapLayer_ && curGameScene->mapLayer_->getMap();
}

void GameScene::loop(float) {
    // exchange reads and clears in one step, so an end signalled in between is not lost.
    if (speechDone.exchange(false)) playNewSpeech();
}

void GameScene::hide() {
    eng::log("GameScene::hide");
    if (!shown_) return;
    VelmoraMap* map = mapLayer_ ? mapLayer_->getMap() : nullptr;
    if (map && map->getBackground() && map->getAnimationNode()->getParent() == map) {
        // The reference is taken first, so the node outlives its removal; without cleanup its
        // animations keep their state.
        detachedAnimations_ = map->getAnimationNode();
        map->removeChild(map->getAnimationNode(), false);
        map->getBackground()->setOpacity(164);
    }
    for (eng::Node* layer : {static_cast<eng::Node*>(roleLayer_), static_cast<eng::Node*>(uiLayer_)}) {
        if (!layer) continue;
        layer->retain();
        removeChild(layer, false);
    }
    shown_ = false;
    eng::log("set GameScene::hide");
}

void GameScene::show() {
    eng::log("GameScene::show");
    if (shown_) return;
    VelmoraMap* map = mapLayer_ ? mapLayer_->getMap() : nullptr;
    // A map replaced during the battle brings its own animation node; the old node then fails this
    // test and is only dropped.
    if (map && detachedAnimations_.get() == map->getAnimationNode()) {
        map->addChild(detachedAnimations_.get(), detachedAnimations_->getLocalZOrder());
        if (map->getBackground()) map->getBackground()->setOpacity(255);
    }
    detachedAnimations_ = nullptr;
    for (eng::Node* layer : {static_cast<eng::Node*>(roleLayer_), static_cast<eng::Node*>(uiLayer_)}) {
        if (!layer) continue;
        addChild(layer, 0);
        // Given back only after addChild has taken the parent's own reference.
        layer->release();
    }
    shown_ = true;
    eng::log("set GameScene::show");
}
