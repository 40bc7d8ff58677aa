#include "Scene/GangListLayer.h"

GangListLayer* GangListLayer::s_instance = nullptr;

GangListLayer::GangListLayer(Velmora_Protocal_15_12* record) : record_(record) {
    if (!s_instance) s_instance = this;
}

GangListLayer::~GangListLayer() {
    if (s_instance == this) s_instance = nullptr;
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
