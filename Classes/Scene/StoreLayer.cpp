#include "Scene/StoreLayer.h"

#include "Net/velmora_shop.h"

StoreLayer* StoreLayer::_storeLayer = nullptr;

StoreLayer::StoreLayer() {
    if (!_storeLayer) _storeLayer = this;
}

StoreLayer::~StoreLayer() {
    if (_storeLayer == this) _storeLayer = nullptr;
}

StoreLayer* StoreLayer::create() {
    auto* layer = new StoreLayer;  // autoreleased by its base
    layer->init();
    layer->shownTabs_ = velmora_shopList.tabs ? velmora_shopList.count : 0;
    layer->updateData();
    return layer;
}

void StoreLayer::updateData() { shownItems_ = velmora_shopData.items ? velmora_shopData.propNum : 0; }
