#include "Scene/GangLayer.h"

GangLayer* GangLayer::s_instance = nullptr;

GangLayer::GangLayer(Velmora_Protocal_15_2* record) : record_(record) {
    if (!s_instance) s_instance = this;
}

GangLayer::~GangLayer() {
    if (s_instance == this) s_instance = nullptr;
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
