#include "Scene/MinimapScene.h"

#include "eng/Log.h"

MinimapScene* MinimapScene::create(VelmoraMap*) {
    eng::log("MinimapScene: no minimap window in this build");
    return nullptr;
}

MinimapScene* MinimapScene::getInstance() { return nullptr; }
