#include "Scene/StoreLayer.h"

#include "Net/velmora_shop.h"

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
    layer->shownTabs_ = velmora_shopList.tabs ? velmora_shopList.count : 0;
    layer->updateData();
    return layer;
}

void StoreLayer::updateData() { shownItems_ = velmora_shopData.items ? velmora_shopData.propNum : 0; }
