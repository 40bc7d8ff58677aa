#include "Scene/LoadingLayer.h"

LoadingLayer* LoadingLayer::s_current = nullptr;

LoadingLayer::LoadingLayer() {
    if (!s_current) s_current = this;
}

LoadingLayer::~LoadingLayer() {
    if (s_current == this) s_current = nullptr;
}

LoadingLayer* LoadingLayer::create() {
    auto* layer = new LoadingLayer;  // autoreleased by its base
    layer->init();
    layer->schedule([layer](float dt) { layer->updateProgress(dt); }, "progress", 0.06f);
    return layer;
}

void LoadingLayer::close() {
    if (s_current) s_current->removeFromParent();
}

void LoadingLayer::updateProgress(float) {
    if (!fake_) return;
    int p = percent_ + 5;
    setPercent(p > 99 ? 100 : p);
}
