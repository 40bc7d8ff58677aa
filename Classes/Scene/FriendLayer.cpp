#include "Scene/FriendLayer.h"

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_friend.h"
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

void FriendLayer::updateData() {
    for (int type = 0; type < 3; ++type) shown_[type] = velmora_getFriendListSize(type);
}

namespace {
// The open panel's selected contact leaves the friend list and the panel reloads.
void dropSelectedFriend(FriendLayer* panel) {
    VelmoraFriendSt key{};
    key.roleId = panel->getSelectedContact();
    velmora_delete_friend(&key);
    panel->clearSelectedContact();
    panel->updateData();
}
} // namespace

void FriendLayer::friendDeleted() {
    FriendLayer* panel = s_instance;
    if (!panel || !panel->hasSelectedContact()) return;
    eng::log("friend deleted!");
    dropSelectedFriend(panel);
}

void FriendLayer::friendToBlacklist() {
    FriendLayer* panel = s_instance;
    if (!panel || !panel->hasSelectedContact()) return;
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me) {
        eng::log("friendToBlacklist: no main role, nothing sent");
        return;
    }
    eng::log("friendToBlacklist!");
    velmora_send_10_8(panel->getSelectedContact(), me->roleId);
    dropSelectedFriend(panel);
}
