#pragma once
#include <cstdint>

#include "eng/Layer.h"

namespace eng {
class Scene;
}
class GameSceneMapLayer;
class GameSceneRoleLayer;
class GameSceneUILayer;

// The map scene: a layer inside its own engine scene, holding the map layer, the role layer
// and the status layer, in that drawing order.
class GameScene : public eng::Layer {
public:
    // The live map scene layer, null when there is none.
    static GameScene* curGameScene;

    // A new map scene (autoreleased, inside a new autoreleased engine scene); it becomes
    // curGameScene.
    static GameScene* create();
    ~GameScene() override;

    eng::Scene* getScene() const { return scene_; }
    GameSceneMapLayer* getMapLayer() const { return mapLayer_; }
    GameSceneRoleLayer* getRoleLayer() const { return roleLayer_; }
    GameSceneUILayer* getUILayer() const { return uiLayer_; }

    // A map scene exists and its map layer holds a loaded map.
    static bool isSceneMapReady();

    // Set by the host's playback-ended call; the 1 s loop clears it and plays the next clip.
    uint8_t speechDone = 0;

    static constexpr int kBattleLayerTag = 100;

private:
    GameScene() = default;
    void speechLoop(float dt);

    eng::Scene* scene_ = nullptr;  // the scene holds this layer
    GameSceneMapLayer* mapLayer_ = nullptr;
    GameSceneRoleLayer* roleLayer_ = nullptr;
    GameSceneUILayer* uiLayer_ = nullptr;
};
