#pragma once
#include "eng/Layer.h"

class GameSceneRoleLayer;
class GameSceneUILayer;

// The map scene layer with its role layer and status display.
class GameScene : public eng::Layer {
public:
    // The live map scene layer, or null.
    static GameScene* curGameScene;

    static GameScene* create();
    ~GameScene() override;

    GameSceneRoleLayer* getRoleLayer() const { return roleLayer; }
    GameSceneUILayer* getUILayer() const { return uiLayer; }

private:
    GameSceneRoleLayer* roleLayer = nullptr;
    GameSceneUILayer* uiLayer = nullptr;
};
