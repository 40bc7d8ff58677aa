#pragma once
#include <atomic>
#include <cstdint>

#include "Common/CommonLayer.h"
#include "eng/Ref.h"

namespace eng {
class Scene;
}
class GameSceneMapLayer;
class GameSceneRoleLayer;
class GameSceneUILayer;

// The map scene: a layer inside its own engine scene, holding the map layer (z -10), the
// role layer and the status display (both z 0, the status display added last, so drawn
// above). The camera centre is in map pixels with y measured up from the map's bottom.
class GameScene : public CommonLayer {
public:
    // The live map scene layer, null when there is none.
    static GameScene* curGameScene;

    // A new map scene (autoreleased, inside a new autoreleased engine scene); it becomes
    // curGameScene at once.
    static GameScene* create();
    ~GameScene() override;

    bool init() override;
    void onEnter() override;
    void onExit() override;

    eng::Scene* getScene() const { return scene_; }
    GameSceneMapLayer* getMapLayer() const { return mapLayer_; }
    GameSceneRoleLayer* getRoleLayer() const { return roleLayer_; }
    GameSceneUILayer* getUILayer() const { return uiLayer_; }

    // A map scene exists and its map layer holds a map.
    static bool isSceneMapReady();

    void setScreenCenter(int x, int y) {
        centerX_ = x;
        centerY_ = y;
    }
    int getScreenCenterX() const { return centerX_; }
    int getScreenCenterY() const { return centerY_; }

    // A battle sets the map world aside (animations, roles and status display detached, the
    // picture at opacity 164) and brings it back; a second hide or show only logs.
    void hide();
    void show();
    bool isShown() const { return shown_; }

    // Every second: a voice playback that ended lets the next queued clip play.
    void loop(float dt);

    // Set on the host's thread when a voice playback ends; read and cleared by the loop.
    std::atomic<bool> speechDone{false};

    static constexpr int kBattleLayerTag = 100;

private:
    GameScene();

    eng::Scene* scene_ = nullptr;  // the scene holds this layer
    GameSceneMapLayer* mapLayer_ = nullptr;
    GameSceneRoleLayer* roleLayer_ = nullptr;
    GameSceneUILayer* uiLayer_ = nullptr;
    int centerX_ = 0, centerY_ = 0;
    bool shown_ = true;
    eng::RefPtr<eng::Node> detachedAnimations_;  // the map's animations while hidden
};
