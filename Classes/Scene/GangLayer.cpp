#include "Scene/GangLayer.h"

GangLayer* GangLayer::_gangLayer = nullptr;

GangLayer::GangLayer(Velmora_Protocal_15_2* record) : record_(record) {
    if (!_gangLayer) _gangLayer = this;
}

GangLayer::~GangLayer() {
    if (_gangLayer == this) _gangLayer = nullptr;
    velmora_free_15_2(record_);
}

GangLayer* GangLayer::create(Velmora_Protocal_15_2* record) {
    auto* layer = new GangLayer(record);  // autoreleased by its base
    layer->init();
    return layer;
}

void GangLayer::updateData(Velmora_Protocal_15_2* record) {
    if (record == record_) return;
    velmora_free_15_2(record_);
    record_ = record;
}
