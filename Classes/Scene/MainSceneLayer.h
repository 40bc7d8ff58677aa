#pragma once
#include "Common/CommonLayer.h"

namespace eng {
class Scene;
}

constexpr int MAIN_SCENE_TAG = 12345;

// The start screen. For now an empty layer; the road through the update check and the login
// gateway starts here.
class MainSceneLayer : public CommonLayer {
public:
    // A new scene holding a new start-screen layer tagged MAIN_SCENE_TAG.
    static eng::Scene* scene();
    MainSceneLayer();
};
