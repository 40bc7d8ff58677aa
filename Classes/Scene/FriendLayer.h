#pragma once
#include "Common/CommonModalLayer.h"

// The friends panel: the friends, latest contacts and blacklist tabs of the contact lists.
class FriendLayer : public CommonModalLayer {
public:
    // The open friends panel, or null.
    static FriendLayer* getInstance() { return s_instance; }
    // A new panel (autoreleased, not yet added anywhere); an open one is not closed.
    static FriendLayer* create();
    ~FriendLayer() override;

    // Reloads the table from the contact lists.
    void updateData() {}

    // The selected contact of the open panel leaves the friend list (0x20001), or goes to the
    // blacklist (0x20002); nothing without an open panel or a selected contact.
    static void friendDeleted();
    static void friendToBlacklist();

private:
    FriendLayer();
    static FriendLayer* s_instance;
};
