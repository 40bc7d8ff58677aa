#include "Scene/FriendLayer.h"

#include "eng/Log.h"

FriendLayer* FriendLayer::s_instance = nullptr;

FriendLayer::FriendLayer() {
    if (!s_instance) s_instance = this;
}

FriendLayer::~FriendLayer() {
    if (s_instance == this) s_instance = nullptr;
}

FriendLayer* FriendLayer::create() {
    auto* layer = new FriendLayer;  // autoreleased by its base
    layer->init();
    return layer;
}

// The contact table, and with it a selected contact, comes with the contact lists; until
// then no panel has a contact to act on.
void FriendLayer::friendDeleted() {
    eng::log("friend deleted!");
}

void FriendLayer::friendToBlacklist() {
    eng::log("friendToBlacklist!");
}
