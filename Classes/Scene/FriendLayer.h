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

    // The contact chosen in the table (its role id), or none.
    void setSelectedContact(int roleId) {
        selectedRoleId_ = roleId;
        hasSelection_ = true;
    }
    void clearSelectedContact() { hasSelection_ = false; }
    bool hasSelectedContact() const { return hasSelection_; }
    int getSelectedContact() const { return selectedRoleId_; }

    // The selected contact of the open panel leaves the local friend list (0x20001), or goes
    // to the blacklist (0x20002: 0x190F with its id and the main role's, nothing without a
    // main role); then the panel reloads. Nothing without an open panel or a selected contact.
    static void friendDeleted();
    static void friendToBlacklist();

private:
    FriendLayer();
    static FriendLayer* s_instance;
    int selectedRoleId_ = 0;
    bool hasSelection_ = false;
};
