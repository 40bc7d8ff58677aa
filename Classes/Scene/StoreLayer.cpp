#include "Scene/StoreLayer.h"

StoreLayer* StoreLayer::s_instance = nullptr;

StoreLayer::StoreLayer() {
    if (!s_instance) s_instance = this;
}

StoreLayer::~StoreLayer() {
    if (s_instance == this) s_instance = nullptr;
}

StoreLayer* StoreLayer::create() {
    auto* layer = new StoreLayer;  // autoreleased by its base
    layer->init();
    return layer;
}
