#pragma once
// A running scene and the renderer that records what it draws.
#include "eng/Director.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"

namespace fixtures {

inline eng::Scene* runScene() {
    eng::Scene* s = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(s);
    return s;
}

inline eng::Renderer& recorder() { return eng::Director::getInstance()->getRenderer(); }

} // namespace fixtures
