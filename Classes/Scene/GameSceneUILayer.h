#pragma once
#include "Net/Velmora_Protocal_1_7.h"
#include "eng/Layer.h"

class GameScene;
class GuideLayer;

// The status display of the map scene.
class GameSceneUILayer : public eng::Layer {
public:
    static GameSceneUILayer* create();

    // A server-window node id to mark with a hint at the next 1 s tick.
    void setBlink(int nodeId) { blinkId_ = nodeId; }
    int getBlink() const { return blinkId_; }
    // Stores the record as the basic information; keeps no pointer to it.
    void updateHeroAndPetInfo(const Velmora_Protocal_1_7* info);
    // Shows the oldest queued roll message as the banner (tag kRollMsgTag) in place of the
    // one on screen and frees the message; nothing when none is queued. The banner fades
    // in, stays 3 s, rises out of view in 1 s and is removed.
    void updateRollMsg();
    static constexpr int kRollMsgTag = 10000;
    void setGameScene(GameScene* scene) { scene_ = scene; }
    // Follows the main role after each of its steps; the status display has nothing that
    // moves with the role yet.
    void updateUIPositionAccordingRolePos() {}
    // The new-player guide layer, or null.
    GuideLayer* getGuideLayer() const { return nullptr; }

private:
    GameSceneUILayer() = default;
    int blinkId_ = 0;
    GameScene* scene_ = nullptr;
};
