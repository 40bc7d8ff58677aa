#pragma once
// The friends panel: the friends, latest contacts and blacklist, one list at a time in a
// table of contact rows, with a menu of actions for the tapped contact.
#include <cstdint>

#include "Common/CommonModalLayer.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

namespace eng {
class Menu;
class TableView;
}
class QNButton;
struct VelmoraFriendSt;

enum FriendMenuValue {
    FRIEND_MENU_SEND_MESSAGE = 0,
    FRIEND_MENU_SHOW_DETAILS = 1,
    FRIEND_MENU_FLY_TO = 2,
    FRIEND_MENU_FOLLOW = 3,
    FRIEND_MENU_UNFOLLOW = 4,
    FRIEND_MENU_DELETE = 5,
    FRIEND_MENU_BLACKLIST = 6,
    FRIEND_MENU_ADD_FRIEND = 7,
    FRIEND_MENU_UNBLACKLIST = 8,
};

class FriendLayer : public CommonModalLayer, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    static constexpr int kMenuTag = 100, kRowTag = 101;
    static constexpr float kRowW = 280, kRowH = 64;
    static constexpr unsigned kRequestIntervalMs = 20000;
    // A touch that moves further than this on either axis is a drag.
    static constexpr int kTapSlop = 10;
    // The lists by the store's numbers, in tab order.
    static constexpr int kFriends = 0, kBlacklist = 1, kLatest = 2;

    static FriendLayer* _friendLayer;
    // Uptime of the last list request; meaningful once _listRequested is set.
    static unsigned _lastOpenTick;
    static bool _listRequested;

    // The open friends panel, or null.
    static FriendLayer* getInstance() { return _friendLayer; }
    // A new panel (autoreleased, not yet added anywhere) on the friends list; the open one
    // is removed first. Asks the server for the lists at most once every 20 seconds.
    static FriendLayer* create();
    ~FriendLayer() override;

    // Reloads the contact table from the store.
    void updateData();
    // The record at the selected index of the shown list, or null.
    VelmoraFriendSt* getCurSelectedContact() const;

    // Local functions 0x20001 and 0x20002: the contact chosen for a delete or a blacklist
    // leaves the friends list (0x20002 first sends 0x190F); nothing without an open panel,
    // a chosen contact still in its list, or a main role.
    static void friendDeleted();
    static void friendToBlacklist();
    // Opens the private-message window with the chosen contact unless one is open.
    static void friendChat();

    void onClickFriendItem(int value);
    void onClickFriend();
    void onClickLatest();
    void onClickEnemy();
    void onClickFind();

    bool commonTouchBegan(eng::Touch* touch) override;
    bool commonTouchEnded(eng::Touch* touch) override;

    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;
    void cellHighlighted(eng::TableView* table, eng::TableViewCell* cell) override;
    void cellUnhighlighted(eng::TableView* table, eng::TableViewCell* cell) override;

    int getShownList() const { return shownList_; }
    int getSelectedIndex() const { return selectedIndex_; }
    bool hasChosenContact() const { return hasChosen_; }
    int32_t getChosenContact() const { return chosenId_; }
    eng::TableView* getTable() const { return table_; }
    eng::Node* getBackground() const { return background_; }
    // 0 friends, 1 latest, 2 blacklist: left to right.
    QNButton* getTab(int k) const { return k >= 0 && k < 3 ? tabs_[k] : nullptr; }
    QNButton* getFindButton() const { return findButton_; }

private:
    FriendLayer();
    bool layout();
    void requestLists();
    void showList(int list, int tab);
    void openContactMenu(eng::TableViewCell* cell);
    // The chosen contact in the shown list, or null when it has left it.
    VelmoraFriendSt* chosenRecord() const;
    void removeContactMenu();
    void confirm(const char* text, bool deleting);

    int selectedIndex_ = 0;
    int shownList_ = kFriends;
    // The contact the open menu was made for, kept by id: the store may re-sort or rebuild
    // the lists before an entry or its confirmation runs.
    int32_t chosenId_ = 0;
    bool hasChosen_ = false;
    float startX_ = 0, startY_ = 0;
    eng::Node* background_ = nullptr;  // children; the node tree holds them
    eng::TableView* table_ = nullptr;
    QNButton* tabs_[3] = {};
    QNButton* findButton_ = nullptr;
};
