// The friends panel, opened as the server opens it (a script running local function
// 0x10001): its layout and rows, the list request and its throttle, the tabs, the contact
// menu per list, what each entry sends and changes, the confirmations, touches, and the
// contact store changing the lists under an open panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/velmora_friend.h"
#include "Scene/ContactItem.h"
#include "Scene/FriendLayer.h"
#include "Scene/MsgLayer.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_msgbox.h"
#include "Util/Utils.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Texture2D.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "gui/QNLableTTF.h"
#include "gui/QNMenu.h"
#include "support/AllocationReport.h"

#include "SocialFixture.h"

namespace {
using namespace social;

// Milliseconds read by the panel's throttle through the fake clock. Time stands still unless a
// test assigns this, so nothing here depends on how fast the machine runs.
unsigned g_now = 0;
unsigned fakeUptime() { return g_now; }

// Filled as an aggregate in the order role id, sort key, flags, name, text, head, with the tail
// left to its defaults. Among friends of equal online state the higher sort key comes first, so
// key 10 stands above key 9.
struct Contact {
    int32_t roleId;
    int32_t sortKey;
    int flags = 0;
    std::string name = "n";
    std::string text = "";
    int head = 0;
};
// The part of a record shared by every list body. The text is left out because only 0x1902 carries
// one; lists() appends it after each record, while latest() and the single contact messages use
// the record bare.
std::string contact(const Contact& c) {
    return WireBytes().i32(c.roleId).i32(c.sortKey).u16(c.head).u8(0).u8(c.flags).str8(c.name).str();
}
// 0x1902: friends and enemies, each with its text.
std::string lists(const std::vector<Contact>& friends, const std::vector<Contact>& enemies) {
    WireBytes w;
    w.u16(static_cast<int>(friends.size()));
    for (const Contact& c : friends) w.raw(contact(c)).str8(c.text);
    w.u16(static_cast<int>(enemies.size()));
    for (const Contact& c : enemies) w.raw(contact(c)).str8(c.text);
    return w.str();
}
// Body of 0x1904: a counted run of records without texts, closed by a u16 zero that has to be
// there even when nothing follows it.
std::string latest(const std::vector<Contact>& add) {
    WireBytes w;
    w.u16(static_cast<int>(add.size()));
    for (const Contact& c : add) w.raw(contact(c));
    return w.u16(0).str();
}
// A frame with the hall word, as the contact requests reach the server.
std::string withHall(int code, const std::string& body) { return plain(code, WireBytes().u16(0).raw(body).str()); }
// A contact request: contact id then own id.
std::string request(int code, int32_t contact, int32_t me) { return withHall(code, WireBytes().i32(contact).i32(me).str()); }

// Compares only the end of the texture path, so the resource root does not matter. The length
// check comes first because the subtraction in compare() would wrap for a path shorter than the
// name. "gui/tabhead2.png" does not match a path ending in "gui/tabhead2_hili.png", so the two tab
// pictures stay distinct.
bool pictureIs(QNButton* b, const std::string& name) {
    auto* image = dynamic_cast<eng::Scale9Sprite*>(b->getNormalImage());
    if (!image || !image->getTexture()) return false;
    const std::string& path = image->getTexture()->getPath();
    return path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
}

// Reads the contact store, not the table: 0 is friends, 1 the blacklist, 2 the latest contacts.
// Tests pair it with row() to tell a change in the data from a change on screen.
std::vector<std::string> namesOf(int list) {
    std::vector<std::string> out;
    for (int i = 0; i < velmora_getFriendListSize(list); ++i) out.push_back(velmora_getFriendFromList(list, i)->name);
    return out;
}

class FriendsFixture : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        // The store is global, so contacts left by an earlier test would show up as extra rows.
        velmora_friend_deinit();
        // The throttle's two statics belong to the class and outlive any one panel. Without this
        // reset a request made in one test could hold back the first request of the next.
        FriendLayer::_listRequested = false;
        FriendLayer::_lastOpenTick = 0;
        g_now = 5000;
        tiq_setUptimeSource(&fakeUptime);
    }
    void TearDown() override {
        // Windows are taken down and a frame is run while the store and the scene still exist;
        // only then is the store emptied and the base fixture torn down. Keep that order, since an
        // open panel follows the store.
        if (FriendLayer* p = FriendLayer::getInstance()) p->removeFromParent();
        if (MsgLayer* m = MsgLayer::getInstance()) m->removeFromParent();
        Tlv_msgbox::closeMsgBox();
        eng::headless::step();
        velmora_friend_deinit();
        tiq_setUptimeSource(nullptr);
        ChatFixture::TearDown();
    }
    // The server's script running local function 0x10001.
    FriendLayer* open() {
        // Goes the way the server does instead of creating the layer directly. The result is null
        // if the script opened nothing, and opening may also send the list request, so tests that
        // count frames take their baseline with that in mind.
        serverRunsLocalFunction(0x10001);
        eng::headless::step();
        return FriendLayer::getInstance();
    }
    // Number of frames sent so far. Tests take it before an action and hand it to framesAfter(),
    // or compare it again to show that nothing was sent.
    size_t settled() { return framesSettled(); }
    // Null both when the table has no cell at that index and when the cell holds no ContactItem.
    // The loops that collect the shown names rely on this to stop after the last row.
    static ContactItem* row(FriendLayer* p, long idx) {
        eng::TableViewCell* cell = p->getTable()->cellAtIndex(idx);
        return cell ? dynamic_cast<ContactItem*>(cell->getChildByTag(FriendLayer::kRowTag)) : nullptr;
    }
    // World position of the middle of a row, for taps. The cell is not checked, so the row must
    // exist.
    static Vec2 rowCentre(FriendLayer* p, long idx) {
        eng::TableViewCell* cell = p->getTable()->cellAtIndex(idx);
        return cell->convertToWorldSpace(Vec2(FriendLayer::kRowW / 2, FriendLayer::kRowH / 2));
    }
    // Sends a real tap through the touch path and looks the menu up by its tag on the panel.
    // Returns null if no menu opened.
    QNMenu* tapRow(FriendLayer* p, long idx) {
        eng::headless::tap(rowCentre(p, idx));
        eng::headless::step();
        return dynamic_cast<QNMenu*>(p->getChildByTag(FriendLayer::kMenuTag));
    }
    // Taps the menu entry with that value, then lets its callback run.
    void choose(QNMenu* menu, int value) {
        // Looks the entry up by value because position and value differ from list to list: in a
        // friend's menu the value 5 sits at index 4, after 0, 1, 2 and 3. A failed assertion here
        // leaves only this helper, and the calling test runs on.
        const auto& items = menu->getItems();
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].value != value) continue;
            eng::TableViewCell* cell = menu->getTable()->cellAtIndex(static_cast<long>(i));
            ASSERT_NE(cell, nullptr);
            // Entries are 100 wide and 40 high, so this is the middle of the cell.
            eng::headless::tap(cell->convertToWorldSpace(Vec2(50, 20)));
            eng::headless::stepFrames(3);
            return;
        }
        FAIL() << "no entry " << value;
    }
    // Searches the menus directly inside the current message box for a button of that name, "ok"
    // or "cancel" in these tests. A box must be open.
    static void pressBox(const char* name) {
        ASSERT_NE(Tlv_msgbox::curMsgbox, nullptr);
        for (eng::Node* child : Tlv_msgbox::curMsgbox->getChildren())
            if (auto* menu = dynamic_cast<eng::Menu*>(child))
                for (eng::Node* b : menu->getChildren())
                    if (b->getName() == name) {
                        eng::headless::tap(b->convertToWorldSpace(Vec2(b->getContentSize().width / 2, b->getContentSize().height / 2)));
                        eng::headless::stepFrames(3);
                        // Leave at once: the press may have closed the box, and the loops above
                        // would go on walking its children.
                        return;
                    }
        FAIL() << "no button " << name;
    }
};
using FriendsPanel = FriendsFixture;
} // namespace

// The store is filled before the panel opens, so the first fill of the table is what gets checked.
// One contact is online with a text and the other is offline without one, which covers both heads
// and the empty text line.
TEST_F(FriendsPanel, OpensThroughTheServersScriptWithItsLayoutOnTheFriendsList) {
    mapfixture::parse(0x1902, lists({{5, 10, kFriendOnline, "甲", "在线"}, {6, 9, 0, "乙"}}, {{7, 1, 0, "丙"}}));
    FriendLayer* p = open();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getParent(), static_cast<eng::Node*>(scene->getScene()));
    EXPECT_NE(eng::SpriteFrameCache::getInstance()->getSpriteFrameByName("5005.png"), nullptr)
        << "the head frames are in the cache once it opens";
    eng::Vec2 r = VisibleRect::right();
    // The offset of 215 is half the background's height of 430.
    EXPECT_EQ(p->getBackground()->getPosition(), Vec2(640, r.y - 215));
    EXPECT_EQ(p->getBackground()->getContentSize(), eng::Size(306, 430));
    EXPECT_EQ(p->getTable()->getPosition(), Vec2(653, r.y - 165));
    EXPECT_EQ(p->getTable()->getViewSize(), eng::Size(280, 320));
    // The tabs are placed from the right edge, 85 apart.
    const float tabX[3] = {r.x - 251, r.x - 166, r.x - 81};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p->getTab(k)->getPosition(), Vec2(tabX[k], r.y + 170)) << k;
    EXPECT_EQ(p->getFindButton()->getPosition(), Vec2(r.x - 153, r.y - 185));
    EXPECT_EQ(p->getShownList(), 0);

    // Rows top down: name, text line, head by online state.
    struct RowCase {
        long idx;
        const char* name;
        const char* text;
        bool online;
    } rows[] = {{0, "甲", "在线", true}, {1, "乙", "", false}};
    for (const RowCase& c : rows) {
        SCOPED_TRACE(c.name);
        ContactItem* item = row(p, c.idx);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getNameLabel()->getString(), c.name);
        EXPECT_EQ(item->getTextLine()->getMarkup(), c.text);
        EXPECT_EQ(item->getColourHead()->isVisible(), c.online);
        EXPECT_EQ(item->getGreyHead()->isVisible(), !c.online);
        EXPECT_EQ(item->getColourHead()->getPosition(), Vec2(-100, 0));
        EXPECT_FLOAT_EQ(item->getGreyHead()->getScale(), 0.5f);
        EXPECT_EQ(item->getNameLabel()->getPosition(), Vec2(-50, 10));
        EXPECT_EQ(item->getTextLine()->getPosition(), Vec2(-50, -10));
        EXPECT_FALSE(item->getTextLine()->areLinksAllowed()) << "a contact's text is shown, never run";
    }
    // World y grows upwards, so the first row has the larger value.
    EXPECT_GT(rowCentre(p, 0).y, rowCentre(p, 1).y) << "filled top down";
    // Two friends give two cells; the contact on the blacklist must not appear as a third.
    EXPECT_EQ(p->getTable()->cellAtIndex(2), nullptr);
}

// One run of openings against the same statics, each case building on the one before. The start is
// 20480 ms short of 2^32, so the last two cases fall at ticks 19519 and 19520, past the wrap. Only
// an unsigned difference gives the right age there: 19520 - 0xFFFFFE20 is 20000, while comparing
// the ticks directly would call the new one older.
TEST_F(FriendsPanel, TheListsAreAskedForAtMostOnceEveryTwentySeconds) {
    struct Case {
        const char* name;
        unsigned at;
        bool asks;
    } cases[] = {
        {"the first opening", 0xFFFFB000u, true},
        {"19999 ms later", 0xFFFFB000u + 19999u, false},
        {"20000 ms later, across the tick's wrap", 0xFFFFB000u + 20000u, true},
        {"at once again", 0xFFFFB000u + 20001u, false},
        {"19999 ms after the last request", 0xFFFFB000u + 39999u, false},
        {"20000 ms after it", 0xFFFFB000u + 40000u, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the opening, because the request under test is sent by the opening itself.
        size_t before = settled();
        g_now = c.at;
        ASSERT_NE(open(), nullptr);
        if (c.asks) {
            EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{plain(0x1903, WireBytes().i32(mapfixture::kMeId).str())});
        } else {
            EXPECT_EQ(settled(), before);
        }
    }
    // The clock still stands at the last case, where the list was just asked for, so this also
    // shows that the find request is not held back by the list's throttle.
    size_t before = settled();
    FriendLayer::getInstance()->onClickFind();
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{plain(0x192A, WireBytes().i32(mapfixture::kMeId).str())});
}

TEST_F(FriendsPanel, OpeningAgainReplacesTheOpenPanel) {
    FriendLayer* first = open();
    ASSERT_NE(first, nullptr);
    // Keeps the replaced panel alive so its parent can still be read. It also keeps its address in
    // use; otherwise the second panel could be allocated there and the pointers would compare
    // equal.
    eng::RefPtr<FriendLayer> hold(first);
    FriendLayer* second = open();
    EXPECT_NE(second, first);
    EXPECT_EQ(FriendLayer::getInstance(), second);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(second->getParent(), static_cast<eng::Node*>(scene->getScene()));
}

// Tab order and list number differ: tab 1 shows list 2, the latest contacts, and tab 2 shows list
// 1, the blacklist. The friends tab comes last because the panel already opens on it, so tapping
// it first would prove no switch.
TEST_F(FriendsPanel, TheTabsShowTheirListAndLightOnlyThemselves) {
    mapfixture::parse(0x1902, lists({{5, 10, 0, "友"}}, {{7, 1, 0, "敌"}}));
    mapfixture::parse(0x1904, latest({{8, 3, 0, "近一"}, {9, 2, 0, "近二"}}));
    FriendLayer* p = open();
    ASSERT_NE(p, nullptr);
    struct Case {
        int tab;
        int list;
        std::vector<std::string> names;
    } cases[] = {{1, 2, {"近一", "近二"}}, {2, 1, {"敌"}}, {0, 0, {"友"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        QNButton* tab = p->getTab(c.tab);
        eng::headless::tap(tab->convertToWorldSpace(Vec2(tab->getContentSize().width / 2, tab->getContentSize().height / 2)));
        eng::headless::step();
        EXPECT_EQ(p->getShownList(), c.list);
        std::vector<std::string> shown;
        for (long i = 0; row(p, i); ++i) shown.push_back(row(p, i)->getName());
        EXPECT_EQ(shown, c.names);
        // All three tabs are checked after each tap, so a tab that stays lit after losing the
        // selection fails too.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(pictureIs(p->getTab(k), k == c.tab ? "gui/tabhead2_hili.png" : "gui/tabhead2.png")) << k;
    }
}

// Captions and values run in parallel, and the value is what the panel acts on. The two friends
// differ only in the followed flag, which swaps value 3 for 4 and changes nothing else.
TEST_F(FriendsPanel, EachListOffersItsOwnMenuAtTheRow) {
    mapfixture::parse(0x1902, lists({{5, 10, 0, "a"}, {6, 9, kFriendFollowed, "b"}}, {{7, 1, 0, "c"}}));
    mapfixture::parse(0x1904, latest({{8, 3, 0, "d"}}));
    struct Case {
        const char* name;
        int tab;
        long row;
        std::vector<std::string> captions;
        std::vector<int> values;
    } cases[] = {
        {"a friend", 0, 0, {"发送消息", "查看详情", "飞到身边", "关注好友", "删除好友", "拉黑名单"}, {0, 1, 2, 3, 5, 6}},
        {"a followed friend", 0, 1, {"发送消息", "查看详情", "飞到身边", "取消关注", "删除好友", "拉黑名单"}, {0, 1, 2, 4, 5, 6}},
        {"a latest contact", 1, 0, {"发送消息", "查看详情", "加为好友", "拉黑名单"}, {0, 1, 7, 6}},
        {"a blacklisted one", 2, 0, {"查看详情", "删除黑名单", "加为好友"}, {1, 8, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FriendLayer* p = open();
        ASSERT_NE(p, nullptr);
        // A fresh panel starts on the friends list, so tab 0 needs no click. Opening anew each
        // time also gets rid of the menu from the case before.
        if (c.tab == 1) p->onClickLatest();
        if (c.tab == 2) p->onClickEnemy();
        QNMenu* menu = tapRow(p, c.row);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(p->getSelectedIndex(), c.row);
        std::vector<std::string> captions;
        std::vector<int> values;
        for (const auto& item : menu->getItems()) captions.push_back(item.text), values.push_back(item.value);
        EXPECT_EQ(captions, c.captions);
        EXPECT_EQ(values, c.values);
        eng::TableViewCell* cell = p->getTable()->cellAtIndex(c.row);
        // The menu's left edge lies 20 to the right of the row's left edge. Its height follows the
        // entries at 40 each: 240 for a friend, 160 for a latest contact, 120 for a blacklisted
        // one.
        Vec2 at = cell->convertToWorldSpace(Vec2(0, 0)) + Vec2(20, 0);
        EXPECT_EQ(menu->getContainer()->getContentSize(), eng::Size(100, 40.f * c.values.size()));
        EXPECT_FLOAT_EQ(menu->getContainer()->getPositionX(), at.x);
        EXPECT_EQ(menu->getLocalZOrder(), 2);
    }
}

// Each case lists the exact frames sent, whether the panel survives, and the friends and blacklist
// afterwards. No server answer is parsed after the choice, so a changed list is the panel's own
// doing: both blacklist entries drop contact 7 at once, yet adding it does not put it among the
// friends.
TEST_F(FriendsPanel, EachEntrySendsItsRequestAndClosesWhatItShould) {
    struct Case {
        const char* name;
        int tab;
        int value;
        std::vector<std::string> frames;
        bool panelStays;
        std::vector<std::string> friends, blacklist;
    } cases[] = {
        {"details", 0, FRIEND_MENU_SHOW_DETAILS, {withHall(0x1501, WireBytes().i32(5).i32(1).i32(4).str())}, false, {"a", "b"}, {"c"}},
        {"fly to", 0, FRIEND_MENU_FLY_TO, {request(0x1921, 5, 1)}, false, {"a", "b"}, {"c"}},
        {"follow", 0, FRIEND_MENU_FOLLOW, {request(0x1923, 5, 1)}, false, {"a", "b"}, {"c"}},
        {"add a blacklisted one", 2, FRIEND_MENU_ADD_FRIEND, {request(0x190B, 7, 1)}, true, {"a", "b"}, {}},
        {"take one off the blacklist", 2, FRIEND_MENU_UNBLACKLIST, {request(0x1911, 7, 1)}, true, {"a", "b"}, {}},
        {"delete asks first", 0, FRIEND_MENU_DELETE, {}, true, {"a", "b"}, {"c"}},
        {"blacklist asks first", 0, FRIEND_MENU_BLACKLIST, {}, true, {"a", "b"}, {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case because some of them empty the blacklist. The message box is
        // closed as well, or the one left by the delete case would satisfy the check for the
        // blacklist case.
        mapfixture::parse(0x1902, lists({{5, 10, 0, "a"}, {6, 9, 0, "b"}}, {{7, 1, 0, "c"}}));
        Tlv_msgbox::closeMsgBox();
        FriendLayer* p = open();
        ASSERT_NE(p, nullptr);
        if (c.tab == 2) p->onClickEnemy();
        // Counted after the opening, so a list request sent by it is not taken for the entry's
        // frame.
        size_t before = settled();
        QNMenu* menu = tapRow(p, 0);
        ASSERT_NE(menu, nullptr);
        choose(menu, c.value);
        if (c.frames.empty()) {
            EXPECT_EQ(settled(), before);
            EXPECT_NE(Tlv_msgbox::curMsgbox, nullptr) << "a confirmation";
        } else {
            EXPECT_EQ(framesAfter(before, c.frames.size()), c.frames);
            // The frames matched above could be followed by more; this rules that out.
            EXPECT_EQ(settled(), before + c.frames.size());
        }
        EXPECT_EQ(FriendLayer::getInstance() != nullptr && FriendLayer::getInstance()->getParent() != nullptr, c.panelStays);
        // The old pointer is used only when the panel is expected to stay, since a closed panel
        // may already be freed.
        if (c.panelStays) {
            EXPECT_EQ(p->getChildByTag(FriendLayer::kMenuTag), nullptr) << "the menu is gone";
        }
        EXPECT_EQ(namesOf(0), c.friends);
        EXPECT_EQ(namesOf(1), c.blacklist);
        if (c.panelStays && c.tab == 2) {
            EXPECT_EQ(p->getTable()->cellAtIndex(0), nullptr) << "the table reloaded";
        }
    }
}

TEST_F(FriendsPanel, SendMessageOpensThePrivateWindowForTheContactOnce) {
    // The head number 3 is given so that it can be recognised again as the window's layout flag.
    mapfixture::parse(0x1902, lists({{5, 10, 0, "友甲", "", 3}}, {}));
    FriendLayer* p = open();
    choose(tapRow(p, 0), FRIEND_MENU_SEND_MESSAGE);
    MsgLayer* w = MsgLayer::getInstance();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getContactRoleId(), 5);
    EXPECT_EQ(w->getLayoutFlag(), 3);
    EXPECT_EQ(w->getName(), "友甲");
    EXPECT_EQ(w->getParent(), static_cast<eng::Node*>(scene->getScene()));
    EXPECT_EQ(FriendLayer::getInstance(), nullptr) << "the panel closed";
    // The first choice closed the panel, so a new one is opened to choose the same contact while
    // its window is still up.
    p = open();
    choose(tapRow(p, 0), FRIEND_MENU_SEND_MESSAGE);
    EXPECT_EQ(MsgLayer::getInstance(), w) << "one window at a time";
}

TEST_F(FriendsPanel, DeletingSendsOnlyAfterTheConfirmationAndDropsTheRowAtOnce) {
    mapfixture::parse(0x1902, lists({{5, 10, 0, "a"}, {6, 9, 0, "b"}}, {}));
    FriendLayer* p = open();
    size_t before = settled();
    choose(tapRow(p, 0), FRIEND_MENU_DELETE);
    pressBox("cancel");
    EXPECT_EQ(settled(), before) << "cancelled: nothing sent";
    EXPECT_EQ(namesOf(0), (std::vector<std::string>{"a", "b"}));

    // The second row is deleted this time, so the id in the request must be 6 and the row that
    // remains must be "a". The baseline from before the cancelled attempt still holds because that
    // attempt sent nothing.
    choose(tapRow(p, 1), FRIEND_MENU_DELETE);
    pressBox("ok");
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{request(0x1909, 6, 1)});
    EXPECT_EQ(namesOf(0), std::vector<std::string>{"a"});
    EXPECT_EQ(row(p, 0)->getName(), "a");
    EXPECT_EQ(p->getTable()->cellAtIndex(1), nullptr) << "the row went without waiting for the server";
    EXPECT_EQ(p->getParent(), static_cast<eng::Node*>(scene->getScene()));
}

// The box stays open while the list changes beneath it, so the choice has to be kept by contact id
// and not by row.
TEST_F(FriendsPanel, TheConfirmationActsOnTheContactChosenEvenAfterTheListIsResorted) {
    mapfixture::parse(0x1902, lists({{5, 10, 0, "a"}, {6, 9, 0, "b"}}, {}));
    FriendLayer* p = open();
    size_t before = settled();
    choose(tapRow(p, 0), FRIEND_MENU_BLACKLIST);
    // b comes online and moves to the top before the player says yes.
    mapfixture::parse(0x1920, WireBytes().u8(1).i32(6).u8(0).u8(0).str());
    ASSERT_EQ(namesOf(0), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(row(p, 0)->getName(), "b") << "the rows follow the store";
    pressBox("ok");
    // Row 0 now belongs to b, id 6, but the request names 5, the contact the menu was opened for.
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{request(0x190F, 5, 1)});
    EXPECT_EQ(namesOf(0), std::vector<std::string>{"b"});

    // Chosen, then gone from the list before the confirmation: nothing happens.
    choose(tapRow(p, 0), FRIEND_MENU_BLACKLIST);
    // The new list has z in the row that b held. Acting on the row index would blacklist z, and
    // the frame count and the names below would both change.
    mapfixture::parse(0x1902, lists({{9, 1, 0, "z"}}, {}));
    pressBox("ok");
    EXPECT_EQ(settled(), before + 1);
    EXPECT_EQ(namesOf(0), std::vector<std::string>{"z"});
}

TEST_F(FriendsPanel, BlacklistingALatestContactKeepsItThereAndDropsOnlyAFriendOfThatId) {
    // Contact 8 is in both lists under different names, so the checks can tell which copy was
    // removed. Friend 5 is there to show that the removal goes by id and not by row, since the
    // tapped contact was in row 0.
    mapfixture::parse(0x1902, lists({{8, 10, 0, "也是好友"}, {5, 9, 0, "a"}}, {}));
    mapfixture::parse(0x1904, latest({{8, 3, 0, "近"}}));
    FriendLayer* p = open();
    p->onClickLatest();
    size_t before = settled();
    choose(tapRow(p, 0), FRIEND_MENU_BLACKLIST);
    pressBox("ok");
    EXPECT_EQ(framesAfter(before, 1), std::vector<std::string>{request(0x190F, 8, 1)});
    EXPECT_EQ(namesOf(0), std::vector<std::string>{"a"});
    EXPECT_EQ(namesOf(2), std::vector<std::string>{"近"});
}

TEST_F(FriendsPanel, TheStoreRebuildingTheListsUnderAnOpenMenuLeavesNothingDangling) {
    mapfixture::parse(0x1902, lists({{5, 10, 0, "a", "旧的"}, {6, 9, 0, "b"}}, {}));
    FriendLayer* p = open();
    // The menu is opened for b and kept open through all the steps below, each of which changes
    // the store while it is up.
    QNMenu* menu = tapRow(p, 1);
    ASSERT_NE(menu, nullptr);
    struct Step {
        const char* name;
        unsigned short code;
        std::string body;
        // Expected friend rows after each step. The order follows the sort key until the last one:
        // d with key 9 stands above c with key 3, then c comes online and moves to the top in
        // spite of its lower key. The follow flag and the new enemy leave the order alone.
        std::vector<std::string> rows;
    } steps[] = {
        {"the full lists", 0x1902, lists({{7, 3, 0, "c", "新的"}}, {}), {"c"}},
        {"a new friend", 0x1916, contact({8, 9, 0, "d"}), {"d", "c"}},
        {"a follow flag", 0x1918, WireBytes().i32(8).u8(kFriendFollowed).str(), {"d", "c"}},
        {"a new enemy", 0x191A, contact({9, 1, 0, "e"}), {"d", "c"}},
        {"an online report", 0x1920, WireBytes().u8(1).i32(7).u8(0).u8(0).str(), {"c", "d"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        mapfixture::parse(s.code, s.body);
        eng::headless::step();
        std::vector<std::string> shown;
        for (long i = 0; row(p, i); ++i) shown.push_back(row(p, i)->getName());
        EXPECT_EQ(shown, s.rows);
    }
    // The full lists replaced the old texts, and c keeps its own text after moving between rows.
    EXPECT_EQ(row(p, 0)->getTextLine()->getMarkup(), "新的");
    // The menu was made for b, who is gone: entries send nothing and still close.
    size_t before = settled();
    choose(menu, FRIEND_MENU_FLY_TO);
    EXPECT_EQ(settled(), before);
    EXPECT_EQ(FriendLayer::getInstance(), nullptr);
}

TEST_F(FriendsPanel, ATextWithZeroBytesIsShownWhole) {
    // The length is given because building from the literal alone would stop at the zero byte. It
    // is 3 + 1 + 3 = 7 bytes in UTF-8.
    std::string text("前\0后", 7);
    mapfixture::parse(0x1902, lists({{5, 10, 0, "a", text}}, {}));
    FriendLayer* p = open();
    EXPECT_EQ(row(p, 0)->getText(), text);
}

TEST_F(FriendsPanel, TapsCloseTheMenuThenThePanelAndDragsCloseNothing) {
    mapfixture::parse(0x1902, lists({{5, 10, 0, "a"}}, {}));
    FriendLayer* p = open();
    const Vec2 outside(100, 270);
    struct Case {
        const char* name;
        Vec2 move;
        bool closes;
    } cases[] = {
        {"moved 11 across", Vec2(11, 0), false},
        {"moved 11 down", Vec2(0, -11), false},
        {"moved 10.9 both ways", Vec2(10.9f, -10.9f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(FriendLayer::getInstance(), nullptr);
        eng::headless::touchBegan(1, outside);
        eng::headless::touchMoved(1, outside + c.move);
        eng::headless::touchEnded(1, outside + c.move);
        eng::headless::step();
        EXPECT_EQ(FriendLayer::getInstance() == nullptr, c.closes);
    }
    p = open();
    eng::headless::tap(p->getBackground()->convertToWorldSpace(Vec2(5, 100)));
    eng::headless::step();
    EXPECT_EQ(FriendLayer::getInstance(), p) << "a tap inside stays";
    ASSERT_NE(tapRow(p, 0), nullptr);
    // The same point is tapped twice: the first tap is used up by the open menu, and only the
    // second reaches the panel.
    eng::headless::tap(outside);
    eng::headless::step();
    EXPECT_EQ(p->getChildByTag(FriendLayer::kMenuTag), nullptr);
    EXPECT_EQ(FriendLayer::getInstance(), p) << "outside the menu only the menu goes";
    eng::headless::tap(outside);
    eng::headless::step();
    EXPECT_EQ(FriendLayer::getInstance(), nullptr);
}

TEST_F(FriendsPanel, WithoutAMainRoleNothingIsSentOrOpened) {
    mapfixture::parse(0x1902, lists({{5, 10, 0, "a"}}, {}));
    FriendLayer* p = open();
    // The row is tapped while the role still exists, so a contact is selected and the later calls
    // can't stop merely for want of one.
    QNMenu* menu = tapRow(p, 0);
    GlobalData::freeMainRole();
    size_t before = settled();
    for (int value : {FRIEND_MENU_SEND_MESSAGE, FRIEND_MENU_SHOW_DETAILS, FRIEND_MENU_DELETE}) {
        // The handler is called directly, so each value is tried on the same panel without opening
        // a new menu.
        p->onClickFriendItem(value);
        eng::headless::step();
    }
    // Runs the blacklist action itself without a confirmation box, to show that it too does
    // nothing without a role. The friend must still be in the store afterwards, so the local
    // removal has to be skipped along with the request.
    FriendLayer::friendToBlacklist();
    p->onClickFind();
    EXPECT_EQ(settled(), before);
    EXPECT_EQ(MsgLayer::getInstance(), nullptr);
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(namesOf(0), std::vector<std::string>{"a"});
    (void)menu;
}
