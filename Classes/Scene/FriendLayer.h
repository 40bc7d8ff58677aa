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
    void updateData();
    // The number of contacts the table holds of a list type (0 friends, 1 blacklist,
    // 2 latest), as of the last reload.
    int getShownCount(int type) const { return type >= 0 && type < 3 ? shown_[type] : 0; }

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
    int shown_[3] = {};
    int selectedRoleId_ = 0;
    bool hasSelection_ = false;
};
