#pragma once
#include "eng/Layer.h"

// The status display of the map scene.
class GameSceneUILayer : public eng::Layer {
public:
    static GameSceneUILayer* create();

    // The server-window node to mark with a hint at the next tick.
    void setBlink(int nodeId) { blinkNodeId = nodeId; }
    int getBlink() const { return blinkNodeId; }

private:
    int blinkNodeId = 0;
};
