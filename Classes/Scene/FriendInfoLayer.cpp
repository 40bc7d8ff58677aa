#include "Scene/FriendInfoLayer.h"

FriendInfoLayer* FriendInfoLayer::s_instance = nullptr;

FriendInfoLayer::FriendInfoLayer(Velmora_Protocal_6_13* record) : record_(record) {
    if (!s_instance) s_instance = this;
}

FriendInfoLayer::~FriendInfoLayer() {
    if (s_instance == this) s_instance = nullptr;
    velmora_free_6_13(record_);
}

FriendInfoLayer* FriendInfoLayer::create(Velmora_Protocal_6_13* record) {
    auto* layer = new FriendInfoLayer(record);  // autoreleased by its base
    layer->init();
    return layer;
}

void FriendInfoLayer::updateData(Velmora_Protocal_6_13* record) {
    if (record == record_) return;
    velmora_free_6_13(record_);
    record_ = record;
}
