#include "Scene/GangListLayer.h"

GangListLayer* GangListLayer::_gangListLayer = nullptr;

GangListLayer::GangListLayer(Velmora_Protocal_15_12* record) : record_(record) {
    if (!_gangListLayer) _gangListLayer = this;
}

GangListLayer::~GangListLayer() {
    if (_gangListLayer == this) _gangListLayer = nullptr;
    velmora_free_15_12(record_);
}

GangListLayer* GangListLayer::create(Velmora_Protocal_15_12* record) {
    auto* layer = new GangListLayer(record);  // autoreleased by its base
    layer->init();
    return layer;
}

void GangListLayer::updateData(Velmora_Protocal_15_12* record) {
    if (record == record_) return;
    velmora_free_15_12(record_);
    record_ = record;
}
