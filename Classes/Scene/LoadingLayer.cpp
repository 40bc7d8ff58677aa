#include "Scene/LoadingLayer.h"

LoadingLayer* LoadingLayer::create() {
    auto* layer = new LoadingLayer;
    layer->init();
    layer->autorelease();
    return layer;
}

// No loading layer is ever shown as a screen of its own yet, so there is none to close.
void LoadingLayer::close() {}
