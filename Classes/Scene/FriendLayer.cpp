/*
 * Shows one of three contact lists in a table and turns a tap on a row into a menu of actions for
 * that contact. The rows are read from the shared contact store, so after a change there
 * updateData must reload the table. A tap stores the contact's id, and the menu entries and the
 * static local functions look the record up again through it. Messages, details, flying and
 * following close the panel. Deleting and blacklisting leave it open, because their confirmation
 * reaches it later through the static pointer.
 */
#include "Scene/FriendLayer.h"

#include <cstdlib>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_roleinfo.h"
#include "Scene/ChatPanel.h"
#include "Scene/ContactItem.h"
#include "Scene/MsgLayer.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_addData.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_clearData.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Tlv/Tlv_sendData.h"
#include "Util/ResMgr.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "eng/Touch.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"
#include "gui/QNMenu.h"

FriendLayer* FriendLayer::_friendLayer = nullptr;
unsigned FriendLayer::_lastOpenTick = 0;
bool FriendLayer::_listRequested = false;

namespace {
constexpr const char* kTab = "gui/tabhead2.png";
constexpr const char* kTabLit = "gui/tabhead2_hili.png";
constexpr const char* kFont = "FZHei-B01S";
// The lists of the tabs, left to right.
constexpr int kTabLists[3] = {FriendLayer::kFriends, FriendLayer::kLatest, FriendLayer::kBlacklist};

struct MenuEntry {
    int value;
    const char* caption;
};
// Only pairs values with captions; the order in a menu comes from entriesOf. A value without a
// pair here would be left out of the menu silently.
constexpr MenuEntry kEntries[] = {
    {FRIEND_MENU_SEND_MESSAGE, "发送消息"}, {FRIEND_MENU_SHOW_DETAILS, "查看详情"}, {FRIEND_MENU_FLY_TO, "飞到身边"},
    {FRIEND_MENU_FOLLOW, "关注好友"},       {FRIEND_MENU_UNFOLLOW, "取消关注"},     {FRIEND_MENU_DELETE, "删除好友"},
    {FRIEND_MENU_BLACKLIST, "拉黑名单"},    {FRIEND_MENU_ADD_FRIEND, "加为好友"},   {FRIEND_MENU_UNBLACKLIST, "删除黑名单"},
};

// The entries a list offers, in order; the follow entry depends on the contact.
std::vector<int> entriesOf(int list, bool followed) {
    switch (list) {
    case FriendLayer::kFriends:
        return {FRIEND_MENU_SEND_MESSAGE, FRIEND_MENU_SHOW_DETAILS, FRIEND_MENU_FLY_TO,
                followed ? FRIEND_MENU_UNFOLLOW : FRIEND_MENU_FOLLOW, FRIEND_MENU_DELETE, FRIEND_MENU_BLACKLIST};
    case FriendLayer::kLatest:
        return {FRIEND_MENU_SEND_MESSAGE, FRIEND_MENU_SHOW_DETAILS, FRIEND_MENU_ADD_FRIEND, FRIEND_MENU_BLACKLIST};
    default: return {FRIEND_MENU_SHOW_DETAILS, FRIEND_MENU_UNBLACKLIST, FRIEND_MENU_ADD_FRIEND};
    }
}

std::string stringOf(const char* key) {
    eng::RefString* s = ResMgr::getInstance()->getString(key);
    return s ? s->getCString() : "";
}

void addToRunningScene(eng::Node* node) {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    if (node && scene) scene->addChild(node, 0);
}

// The flag tells a missing role from one whose id is 0, which the returned number alone cannot.
int32_t mainRoleId(bool& present) {
    VelmoraRole* me = GlobalData::getMainRole();
    present = me != nullptr;
    return me ? me->roleId : 0;
}
} // namespace

FriendLayer::FriendLayer() {
    // Only an empty pointer is taken, so create clears it before it constructs the replacement.
    if (!_friendLayer) _friendLayer = this;
}

FriendLayer::~FriendLayer() {
    // A replaced panel may be destroyed after its successor has registered, so it clears the
    // pointer only while that is still its own.
    if (_friendLayer == this) _friendLayer = nullptr;
}

FriendLayer* FriendLayer::create() {
    if (FriendLayer* open = _friendLayer) {
        // One panel at a time, as the inventory does; cleared here too because a panel on
        // no parent is not destroyed by the removal.
        _friendLayer = nullptr;
        open->removeFromParentAndCleanup(true);
    }
    // The rows' heads.
    eng::SpriteFrameCache* frames = eng::SpriteFrameCache::getInstance();
    if (!frames->getSpriteFrameByName(ContactItem::kHeadFrame)) frames->addSpriteFramesWithFile("gameui/headicon.plist");
    auto* layer = new FriendLayer;  // autoreleased by its base
    if (!layer->init() || !layer->layout()) return nullptr;
    layer->requestLists();
    return layer;
}

bool FriendLayer::layout() {
    // The background starts at x 640 and is 306 wide. The table, 280 wide, therefore starts 13
    // further in at 653, and the title is centred at 640 + 153 = 793.
    eng::Vec2 r = VisibleRect::right(), m = VisibleRect::center();
    // The outside-tap test needs the background's box even when its picture is missing.
    background_ = ChatPanel::addNineSlice(this, "gui/frame_2.png", 306, 430, 0, 0, 640, r.y - 215, -1);
    if (!background_) {
        eng::Scale9Sprite* empty = eng::Scale9Sprite::create();
        empty->setPreferredSize(eng::Size(306, 430));
        empty->setAnchorPoint(eng::Vec2(0, 0));
        empty->setPosition(640, r.y - 215);
        addChild(empty, -1);
        background_ = empty;
    }
    if (eng::Scale9Sprite* bar = eng::Scale9Sprite::create("gui/title_small.png")) {
        bar->setPreferredSize(eng::Size(336, bar->getContentSize().height));
        bar->setPosition(793, m.y + 225);
        addChild(bar, 0);
    }
    if (QNLableTTF* title = QNLableTTF::create("好友", kFont, 20)) {
        title->setPosition(793, m.y + 225);
        addChild(title, 0);
    }
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    addChild(menu, 1);
    ChatPanel::addNineSlice(this, "gui/frame_7.png", 280, 320, 0, 0, 653, r.y - 165, 0);

    table_ = eng::TableView::create(this, eng::Size(280, 320));
    if (!table_) return false;
    table_->setDirection(eng::ScrollView::Direction::Vertical);
    table_->setFillOrder(eng::TableView::FillOrder::TopDown);
    table_->setDelegate(this);
    table_->setAnchorPoint(eng::Vec2(0, 0));
    table_->setPosition(653, r.y - 165);
    addChild(table_, 0);

    const char* keys[3] = {"myfriend", "latest", "blacklist"};
    void (FriendLayer::*handlers[3])() = {&FriendLayer::onClickFriend, &FriendLayer::onClickLatest,
                                          &FriendLayer::onClickEnemy};
    for (int k = 0; k < 3; ++k) {
        std::string caption = stringOf(keys[k]);
        // Copied into the lambda by value, since the handlers array is gone when the tap comes.
        auto handler = handlers[k];
        tabs_[k] = QNButton::createWithScale9(k == 0 ? kTabLit : kTab, caption.c_str(), FontStyle::BUTTON,
                                              eng::Size(85, 30), [this, handler](eng::Ref*) { (this->*handler)(); });
        if (!tabs_[k]) return false;
        tabs_[k]->setPosition(r.x - 251 + 85 * k, r.y + 170);
        menu->addChild(tabs_[k]);
    }
    findButton_ = QNButton::createWithScale9("gui/nbtn_yellow.png", "查找", FontStyle::BUTTON, eng::Size(120, 40),
                                             [this](eng::Ref*) { onClickFind(); });
    if (!findButton_) return false;
    findButton_->setPosition(r.x - 153, r.y - 185);
    menu->addChild(findButton_);
    table_->reloadData();
    return true;
}

void FriendLayer::requestLists() {
    bool present = false;
    int32_t me = mainRoleId(present);
    // Without a role nothing is recorded either, so the next opening tries again at once.
    if (!present) return;
    // For example, with 32-bit values, a last tick of 4294967000 and a current one of 5000 differ
    // by 5296, which is below 20000, so no request goes out.
    unsigned now = tiq_getUptime();
    // Unsigned, so the interval holds across the tick's wrap; the first opening always asks.
    if (_listRequested && now - _lastOpenTick < kRequestIntervalMs) return;
    _listRequested = true;
    _lastOpenTick = now;
    velmora_send_10_2(me);
}

void FriendLayer::updateData() {
    if (table_) table_->reloadData();
}

VelmoraFriendSt* FriendLayer::getCurSelectedContact() const {
    return velmora_getFriendFromList(shownList_, selectedIndex_);
}

VelmoraFriendSt* FriendLayer::chosenRecord() const {
    // The search goes by id, since positions shift when the store changes. The pointer belongs to
    // the store and is fetched anew for each use rather than kept.
    if (!hasChosen_) return nullptr;
    for (int i = 0, n = velmora_getFriendListSize(shownList_); i < n; ++i) {
        VelmoraFriendSt* r = velmora_getFriendFromList(shownList_, i);
        if (r && r->roleId == chosenId_) return r;
    }
    return nullptr;
}

// List and tab numbers are passed separately because they differ: tab 1 shows list 2 (kLatest) and
// tab 2 shows list 1 (kBlacklist). shownList_ is set before the reload because numberOfCells and
// cellAtIndex read it.
void FriendLayer::showList(int list, int tab) {
    shownList_ = list;
    updateData();
    for (int k = 0; k < 3; ++k)
        if (tabs_[k]) tabs_[k]->setScale9Image(k == tab ? kTabLit : kTab);
}

void FriendLayer::onClickFriend() { showList(kTabLists[0], 0); }
void FriendLayer::onClickLatest() { showList(kTabLists[1], 1); }
void FriendLayer::onClickEnemy() { showList(kTabLists[2], 2); }

void FriendLayer::onClickFind() {
    bool present = false;
    int32_t me = mainRoleId(present);
    if (present) velmora_send_10_22(me);
}

// ---- the table ------------------------------------------------------------------------------

long FriendLayer::numberOfCells(eng::TableView*) { return std::max(0, velmora_getFriendListSize(shownList_)); }

eng::Size FriendLayer::cellSize(eng::TableView*) { return eng::Size(kRowW, kRowH); }

eng::TableViewCell* FriendLayer::cellAtIndex(eng::TableView* table, long idx) {
    const VelmoraFriendSt* record = velmora_getFriendFromList(shownList_, static_cast<int>(idx));
    // A recycled cell keeps its row, which only gets the new record. A new cell gets a row centred
    // in it, at 140, 32 of 280 by 64.
    eng::TableViewCell* cell = table->dequeueCell();
    if (!cell) {
        cell = eng::TableViewCell::create();
        ContactItem* row = ContactItem::create(record);
        // The cell goes back without a row; the highlight methods and a later reuse then find none
        // by the tag and do nothing.
        if (!row) return cell;
        row->setPosition(kRowW / 2, kRowH / 2);
        cell->addChild(row, 0, kRowTag);
    } else if (auto* row = dynamic_cast<ContactItem*>(cell->getChildByTag(kRowTag))) {
        row->updateData(record);
        // A recycled row may still carry the highlight of the contact it showed before.
        row->setHighlighted(false);
    }
    return cell;
}

void FriendLayer::cellHighlighted(eng::TableView*, eng::TableViewCell* cell) {
    if (auto* row = dynamic_cast<ContactItem*>(cell->getChildByTag(kRowTag))) row->setHighlighted(true);
}

void FriendLayer::cellUnhighlighted(eng::TableView*, eng::TableViewCell* cell) {
    if (auto* row = dynamic_cast<ContactItem*>(cell->getChildByTag(kRowTag))) row->setHighlighted(false);
}

void FriendLayer::cellTouched(eng::TableView*, eng::TableViewCell* cell) { openContactMenu(cell); }

void FriendLayer::openContactMenu(eng::TableViewCell* cell) {
    // The index is turned into an id at once, while it still fits the list. With no record the
    // flag is cleared, so chosenRecord returns null for the menu's entries.
    selectedIndex_ = static_cast<int>(cell->getIdx());
    VelmoraFriendSt* record = getCurSelectedContact();
    hasChosen_ = record != nullptr;
    chosenId_ = record ? record->roleId : 0;
    std::vector<int> entries = entriesOf(shownList_, record && (record->flags & kFriendFollowed));
    // Each entry is 40 high: the six for a friend make a menu of 100 by 240, the four for a latest
    // contact 160, the three for a blacklisted one 120.
    const int n = static_cast<int>(entries.size());
    eng::Vec2 at = cell->getParent() ? cell->getParent()->convertToWorldSpace(cell->getPosition()) : cell->getPosition();
    QNMenu* menu = QNMenu::create(at + eng::Vec2(20, 0), eng::Size(100, 40.f * n), 40);
    if (!menu) return;
    menu->setCallback([this](int value) { onClickFriendItem(value); });
    menu->setItemImg("gui/sbtn_blue.png", "gui/sbtn_yellow.png");
    for (int value : entries)
        for (const MenuEntry& e : kEntries)
            if (e.value == value) menu->addItem(e.caption, value);
    addChild(menu, 2, kMenuTag);
}

void FriendLayer::removeContactMenu() { removeChildByTag(kMenuTag, true); }

// ---- menu entries ---------------------------------------------------------------------------

void FriendLayer::confirm(const char* text, bool deleting) {
    bool present = false;
    int32_t me = mainRoleId(present);
    TlvPacker ok;
    // A delete carries its request in the OK script: the contact's id, the own id, then the send,
    // all ahead of the local function that updates the list.
    if (deleting) {
        ok.addTlv(new Tlv_clearData);
        ok.addTlv(new Tlv_addData(chosenId_, 4));
        ok.addTlv(new Tlv_addData(me, 4));
        ok.addTlv(new Tlv_sendData(0x1909));
    }
    ok.addTlv(new Tlv_callFunCode(deleting ? LOCALFUNC_FRIEND_DELETED : LOCALFUNC_FRIEND_TO_BLACKLIST, 0, 0, 0, 0, 0));
    auto* box = new Tlv_msgbox();  // a builder; autoreleased by its base
    box->setText(getStringCopy(text));
    box->setOkCaption(getStringCopy(Tlv_msgbox::kOkCaption));
    box->setCancelCaption(getStringCopy("取消"));
    box->setOkScript(ok.getTlvData(), ok.getTlvDatalen());
    box->run();
}

void FriendLayer::onClickFriendItem(int value) {
    bool present = false;
    int32_t me = mainRoleId(present);
    // The requests carry the own role's id, so without it just the menu closes.
    if (!present) {
        eng::log("friends: no main role, menu entry %d does nothing", value);
        removeContactMenu();
        return;
    }
    // A null contact does not end the method: the cases test it themselves, and the menu or panel
    // still closes as it would after the action.
    VelmoraFriendSt* contact = chosenRecord();
    if (!contact) eng::log("friends: the chosen contact has left the list");
    int32_t id = chosenId_;
    switch (value) {
    case FRIEND_MENU_SEND_MESSAGE:
        if (contact) friendChat();
        break;
    case FRIEND_MENU_SHOW_DETAILS:
        if (contact) velmora_send_6_1(id, me, 4);
        break;
    case FRIEND_MENU_FLY_TO:
        if (contact) velmora_send_10_17(id, me);
        break;
    case FRIEND_MENU_FOLLOW:
    case FRIEND_MENU_UNFOLLOW:
        // Both entries send the same request with the same two ids; only the caption differs.
        if (contact) velmora_send_10_18(id, me);
        break;
    case FRIEND_MENU_DELETE:
    case FRIEND_MENU_BLACKLIST:
        // The local function run by the box's OK finds the contact through the registered panel,
        // so only the menu closes here and the panel must stay.
        if (contact) confirm(value == FRIEND_MENU_DELETE ? "确认删除该联系人？" : "确认拉黑该联系人？", value == FRIEND_MENU_DELETE);
        removeContactMenu();
        return;
    case FRIEND_MENU_ADD_FRIEND:
    case FRIEND_MENU_UNBLACKLIST:
        if (contact) {
            // The id is taken first: taking the contact off the blacklist frees its record.
            if (value == FRIEND_MENU_ADD_FRIEND)
                velmora_send_10_6(id, me);
            else
                velmora_send_10_9(id, me);
            // The store gets a key record with only the id set. This also runs when a latest
            // contact is added as a friend.
            VelmoraFriendSt key{};
            key.roleId = id;
            velmora_delEnermy(&key);
        }
        removeContactMenu();
        updateData();
        return;
    default: return;
    }
    // Entries 0 to 4 close the panel; nothing of it is touched afterwards.
    removeFromParentAndCleanup(true);
}

void FriendLayer::friendChat() {
    // Being static, this works on the registered panel. It reads the contact's id, head and name
    // before onClickFriendItem removes the panel, and it leaves an open message window as it is.
    FriendLayer* panel = _friendLayer;
    VelmoraFriendSt* contact = panel ? panel->chosenRecord() : nullptr;
    if (!contact || MsgLayer::getInstance()) return;
    addToRunningScene(MsgLayer::create(contact->roleId, contact->head, contact->name));
}

namespace {
// The registered panel's chosen contact, when it is still in the list it was chosen from.
FriendLayer* panelWithChosenContact(const char* what) {
    // Tests only that a contact was chosen. Whether it is still listed is left to the callers,
    // which ask chosenRecord.
    FriendLayer* panel = FriendLayer::getInstance();
    if (!panel || !panel->hasChosenContact()) return nullptr;
    eng::log("%s", what);
    return panel;
}

void dropFromFriends(FriendLayer* panel, int32_t id) {
    VelmoraFriendSt key{};
    key.roleId = id;
    velmora_delete_friend(&key);
    panel->updateData();
}
} // namespace

// Sends nothing, because the script built by confirm has the request ahead of the call to this
// function. Only the local list changes here.
void FriendLayer::friendDeleted() {
    FriendLayer* panel = panelWithChosenContact("friend deleted!");
    if (!panel) return;
    if (!panel->chosenRecord()) {
        eng::log("friends: the contact to delete has left the list");
        return;
    }
    dropFromFriends(panel, panel->chosenId_);
}

void FriendLayer::friendToBlacklist() {
    FriendLayer* panel = panelWithChosenContact("friendToBlacklist!");
    if (!panel) return;
    bool present = false;
    int32_t me = mainRoleId(present);
    if (!present || !panel->chosenRecord()) {
        eng::log("friends: no main role or the contact has left the list, nothing blacklisted");
        return;
    }
    // Unlike a delete, this request is not in the OK script, so it goes out here, before the
    // contact leaves the local list.
    velmora_send_10_8(panel->chosenId_, me);
    dropFromFriends(panel, panel->chosenId_);
}

// ---- touches --------------------------------------------------------------------------------

bool FriendLayer::commonTouchBegan(eng::Touch* touch) {
    eng::Vec2 p = touch->getLocation();
    startX_ = p.x;
    startY_ = p.y;
    return false;
}

bool FriendLayer::commonTouchEnded(eng::Touch* touch) {
    eng::Vec2 p = touch->getLocation();
    // The cast drops the fraction: a move of 10.9 counts as 10 and is still a tap, while 11 is a
    // drag. One axis over the limit is enough.
    if (std::abs(static_cast<int>(p.x - startX_)) > kTapSlop || std::abs(static_cast<int>(p.y - startY_)) > kTapSlop) {
        startX_ = startY_ = -1;
        return false;
    }
    // A tap outside the menu but on the background closes only the menu; one outside both closes
    // the menu and then the panel.
    if (eng::Node* menu = getChildByTag(kMenuTag)) {
        if (!eng::Rect(menu->getPosition(), menu->getContentSize()).containsPoint(p)) {
            eng::log("hide friend menu");
            removeChildByTag(kMenuTag, true);
        }
    }
    if (!background_) return false;
    eng::Vec2 origin = background_->getPosition();
    eng::Size size = background_->getContentSize();
    eng::Vec2 anchor = background_->getAnchorPoint();
    // The anchor's share of the size is taken off to get the corner. With anchor 0, 0 the box
    // starts at x 640, so a tap at x 600 closes the panel.
    eng::Rect box(origin.x - anchor.x * size.width, origin.y - anchor.y * size.height, size.width, size.height);
    if (!box.containsPoint(p)) {
        eng::log("hide friend list");
        // Nothing of the panel may be touched after this, as the removal can destroy it.
        removeFromParentAndCleanup(true);
    }
    return false;
}
