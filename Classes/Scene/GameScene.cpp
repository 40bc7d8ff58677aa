#include "Scene/GameScene.h"

#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "eng/Ref.h"

GameScene* GameScene::curGameScene = nullptr;

GameScene* GameScene::create() {
    auto* scene = eng::makeAutoreleased<GameScene>();
    scene->init();
    scene->roleLayer = GameSceneRoleLayer::create();
    scene->uiLayer = GameSceneUILayer::create();
    scene->addChild(scene->roleLayer);
    scene->addChild(scene->uiLayer);
    curGameScene = scene;
    return scene;
}

GameScene::~GameScene() {
    if (curGameScene == this) curGameScene = nullptr;
}
