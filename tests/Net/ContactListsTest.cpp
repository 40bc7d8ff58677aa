// The four contact lists: their order, the online boost, the contact messages and the two
// actions of the friends panel.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/NetManager.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_msgParse.h"
#include "Scene/FriendLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "Util/Utils.h"
#include "eng/Headless.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"

namespace {
using support::WireBytes;

// The values one contact has on the wire. Status and flags are sent as single bytes, and the
// defaults describe a contact that is offline.
struct Contact {
    int32_t roleId;
    int32_t sortKey;
    int status = 0;
    int flags = 0;
    std::string name = "n";
};

// The fixed part takes 4 + 4 + 2 + 1 + 1 = 12 bytes, then the name follows behind its length byte,
// so a contact with the default name has 14. The cut lengths in the tests below are chosen from
// these numbers.
std::string contact(const Contact& c) {
    return WireBytes().i32(c.roleId).i32(c.sortKey).u16(1).u8(c.status).u8(c.flags).str8(c.name).str();
}
// Only the contacts of the full lists carry a text after the name; the single and the latest
// contacts end with the name.
std::string withText(const Contact& c, const std::string& text = "t") { return contact(c) + WireBytes().str8(text).str(); }

// Friends come first, then enemies, each list behind a 2-byte count.
std::string lists(const std::vector<Contact>& friends, const std::vector<Contact>& enemies) {
    WireBytes w;
    w.u16(static_cast<int>(friends.size()));
    for (const Contact& c : friends) w.raw(withText(c));
    w.u16(static_cast<int>(enemies.size()));
    for (const Contact& c : enemies) w.raw(withText(c));
    return w.str();
}

int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}

// The list as "id:key" in order.
std::vector<std::string> listOf(int type) {
    std::vector<std::string> out;
    for (int i = 0; i < velmora_getFriendListSize(type); ++i) {
        const VelmoraFriendSt* f = velmora_getFriendFromList(type, i);
        out.push_back(std::to_string(f->roleId) + ":" + std::to_string(f->sortKey));
    }
    return out;
}
using L = std::vector<std::string>;

// An entry that comes online carries its id and status, one that goes offline just its id. The
// amount to take off a key must therefore come from the status stored in the record.
std::string online(const std::vector<std::pair<int, int>>& on, const std::vector<int>& off) {
    WireBytes w;
    w.u8(static_cast<int>(on.size()));
    for (auto [id, status] : on) w.i32(id).u8(status);
    w.u8(static_cast<int>(off.size()));
    for (int id : off) w.i32(id);
    return w.str();
}
} // namespace

// Each contact is placed before those with an equal key, so 3 stands ahead of 1 although it
// arrived later. The comparison is signed: taken as unsigned, -1 would be the largest key instead
// of coming after INT_MAX.
TEST(ContactLists, EveryListStaysInDescendingOrderTheLastOfEqualKeysFirst) {
    parse(0x1902, lists({{1, 5}, {2, 9}, {3, 5}}, {{4, -1}, {5, INT_MIN}, {6, INT_MAX}}));
    EXPECT_EQ(listOf(0), (L{"2:9", "3:5", "1:5"}));
    EXPECT_EQ(listOf(1), (L{"6:2147483647", "4:-1", "5:-2147483648"})) << "keys compare signed";
    const VelmoraFriendSt* f = velmora_getFriendFromList(0, 0);
    EXPECT_STREQ(f->name, "n");
    EXPECT_STREQ(f->text, "t");
    EXPECT_EQ(f->head, 1);
}

// A type outside the four lists or an index outside the list gives null, and the size of such a
// list is 0, so a loop up to the size is safe for whatever type it is given.
TEST(ContactLists, ListsAreReadByTypeAndPositionWithinBounds) {
    parse(0x1902, lists({{1, 5}, {2, 4}}, {{3, 1}}));
    struct Case {
        int type, index;
        int roleId;  // 0: null
    } cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}, {0, -1, 0}, {1, 0, 3}, {2, 0, 0}, {3, 0, 0}, {5, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        const VelmoraFriendSt* f = velmora_getFriendFromList(c.type, c.index);
        // Null is shown as 0, which no contact of this test has as its id.
        EXPECT_EQ(f ? f->roleId : 0, c.roleId) << c.type << "," << c.index;
    }
    struct Size {
        int type, size;
    } sizes[] = {{0, 2}, {1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {-1, 0}};
    for (const Size& s : sizes) EXPECT_EQ(velmora_getFriendListSize(s.type), s.size) << s.type;
}

// Coming online adds 0x1FFFFFFF to the key, or twice that with status 1, which lifts a friend
// above the offline ones as long as the sum does not wrap. Going offline takes the same amount
// off.
TEST(ContactLists, TheOnlineBoostAddsAndTakesOffByTheStatus) {
    struct Case {
        const char* name;
        int32_t key;
        int status;
        int32_t online;
    } cases[] = {
        {"status 0", 10, 0, 10 + 0x1FFFFFFF},
        {"status 1 counts twice", 10, 1, 10 + 0x3FFFFFFE},
        {"near the top the sum wraps", INT_MAX - 5, 0, static_cast<int32_t>(uint32_t{INT_MAX - 5} + 0x1FFFFFFFu)},
        {"twice near the top", INT_MAX, 1, static_cast<int32_t>(uint32_t{INT_MAX} + 0x3FFFFFFEu)},
        {"near the bottom", INT_MIN, 1, INT_MIN + 0x3FFFFFFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parse(0x1902, lists({{7, c.key}}, {}));
        parse(0x1920, online({{7, c.status}}, {}));
        const VelmoraFriendSt* f = velmora_getFriendFromList(0, 0);
        EXPECT_EQ(f->sortKey, c.online);
        EXPECT_EQ(f->flags & 1, 1);
        EXPECT_EQ(f->status, c.status);
        parse(0x1920, online({}, {7}));
        // The pointer from before the report is read again here, so the test also relies on the
        // record being changed in place and not replaced.
        EXPECT_EQ(f->sortKey, c.key) << "going offline gives the key back";
        EXPECT_EQ(f->flags & 1, 0);
    }
}

// The boost is tied to the change of the online flag and not to the report itself. So 2 rises to
// 20 + 536870911 = 536870931, while 3, sent as online already, only takes the new status.
TEST(ContactLists, OnlineReportsMoveFriendsAndLeaveTheRestAlone) {
    parse(0x1902, lists({{1, 30}, {2, 20}, {3, 10, 0, 1}}, {{4, 5}}));
    // 2 comes online, 3 is online already with a new status, 9 and the enemy 4 are unknown.
    parse(0x1920, online({{2, 0}, {3, 1}, {9, 0}, {4, 0}}, {1, 8}));
    EXPECT_EQ(listOf(0), (L{"2:536870931", "1:30", "3:10"})) << "1 was offline already, 3 keeps its key";
    EXPECT_EQ(velmora_getFriendFromList(0, 2)->status, 1) << "the new status is kept";
    EXPECT_EQ(listOf(1), (L{"4:5"}));
    // Later the amount taken off follows the status held then.
    parse(0x1920, online({}, {3}));
    // The record of 3 now holds status 1, so the double amount goes off: 10 - 1073741822 =
    // -1073741812.
    EXPECT_EQ(velmora_getFriendFromList(0, 2)->sortKey, 10 - 0x3FFFFFFE);
    // A report cut short changes nothing.
    parse(0x1920, online({{1, 0}}, {}).substr(0, 4));
    // The four bytes hold the count and three bytes of the id, so friend 1 is neither flagged nor
    // moved.
    EXPECT_EQ(velmora_getFriendFromList(0, 1)->roleId, 1);
    EXPECT_EQ(velmora_getFriendFromList(0, 1)->flags & 1, 0);
}

// The cases build on each other: every expected list includes the changes of the cases before it,
// so their order matters.
TEST(ContactLists, SingleContactMessages) {
    parse(0x1902, lists({{1, 10}}, {{2, 20}, {3, 30}}));
    struct Case {
        const char* name;
        unsigned short code;
        std::string body;
        L friends;
        L enemies;
    } cases[] = {
        {"a new friend from the enemies moves over", 0x1916, contact({2, 15}), {"2:15", "1:10"}, {"3:30"}},
        {"a friend again is a second record", 0x1916, contact({1, 10}), {"2:15", "1:10", "1:10"}, {"3:30"}},
        {"a new enemy", 0x191A, contact({4, 40}), {"2:15", "1:10", "1:10"}, {"4:40", "3:30"}},
        {"cut short", 0x1916, contact({5, 50}).substr(0, 12), {"2:15", "1:10", "1:10"}, {"4:40", "3:30"}},
        {"a name past the body", 0x191A, contact({5, 50, 0, 0, "abc"}).substr(0, 15), {"2:15", "1:10", "1:10"},
         {"4:40", "3:30"}},
    };
    for (const Case& c : cases) {
        parse(c.code, c.body);
        EXPECT_EQ(listOf(0), c.friends) << c.name;
        EXPECT_EQ(listOf(1), c.enemies) << c.name;
    }
    EXPECT_EQ(velmora_getFriendFromList(0, 0)->text, nullptr) << "single contacts carry no text";
}

// The results follow (before with bit 4 cleared) | flag. Thus 1 on 0x04 gives 0x01, and 4 on 0xF3
// gives 0xF7 with the other bits kept.
TEST(ContactLists, TheFollowFlag) {
    parse(0x1902, lists({{1, 10, 0, 0xF3}}, {{2, 20, 0, 0}}));
    struct Case {
        int flag;
        int before;
        int after;
    } cases[] = {{4, 0x00, 0x04}, {0, 0x04, 0x00}, {1, 0x04, 0x01}, {4, 0xF3, 0xF7}, {0, 0xF7, 0xF3}};
    VelmoraFriendSt* f = velmora_getFriendFromList(0, 0);
    for (const Case& c : cases) {
        // The flags are set directly in the record, so every case starts from its own value and
        // not from the result of the last one.
        f->flags = static_cast<uint8_t>(c.before);
        parse(0x1918, WireBytes().i32(1).u8(c.flag).str());
        EXPECT_EQ(f->flags, c.after) << c.flag << " on " << c.before;
    }
    // Contact 2 is an enemy here, so its flags must stay 0 even though the id exists.
    parse(0x1918, WireBytes().i32(2).u8(4).str());
    EXPECT_EQ(velmora_getFriendFromList(1, 0)->flags, 0) << "only friends are searched";
    parse(0x1918, WireBytes().i32(1).str());
    EXPECT_EQ(f->flags, 0xF3) << "cut short";
}

// The panel shows friends, so enemies and latest contacts leave the number of rows as it was. The
// steps run in order on the same lists, and the last one empties the table again.
TEST(ContactLists, AnOpenPanelReloadsAfterEveryChangeOfTheLists) {
    eng::RefPtr<FriendLayer> panel(FriendLayer::create());
    struct Step {
        const char* name;
        unsigned short code;
        std::string body;
        size_t rows;  // friends the panel shows afterwards
    } steps[] = {
        {"the full lists", 0x1902, lists({{1, 1}}, {{2, 2}}), 1},
        {"an online report", 0x1920, online({{1, 0}}, {}), 1},
        {"a new friend", 0x1916, contact({3, 3}), 2},
        {"a follow flag", 0x1918, WireBytes().i32(3).u8(4).str(), 2},
        {"a new enemy", 0x191A, contact({4, 4}), 2},
        {"the latest contacts", 0x1904, WireBytes().u16(1).raw(contact({5, 5})).u16(0).str(), 2},
        {"the full lists again", 0x1902, lists({}, {}), 0},
    };
    for (const Step& s : steps) {
        parse(s.code, s.body);
        EXPECT_EQ(panel->getTable()->liveCells().size(), s.rows) << s.name;
    }
}

// The latest contacts change by additions and removals, while the full lists start all four anew.
TEST(ContactLists, TheFullListsReplaceAllFourAndTheLatestAreAddedAndRemoved) {
    auto temp = [](const std::vector<Contact>& add, const std::vector<int>& remove) {
        WireBytes w;
        w.u16(static_cast<int>(add.size()));
        for (const Contact& c : add) w.raw(contact(c));
        w.u16(static_cast<int>(remove.size()));
        for (int id : remove) w.i32(id);
        return w.str();
    };
    parse(0x1904, temp({{1, 5}, {2, 6}}, {}));
    EXPECT_EQ(listOf(2), (L{"2:6", "1:5"}));
    // The additions are applied before the removals; the other way round, 3 would stay in the
    // list. The unknown id 9 is passed over.
    parse(0x1904, temp({{3, 7}}, {2, 3, 9}));
    EXPECT_EQ(listOf(2), (L{"1:5"})) << "one id added and removed in one message leaves none";
    parse(0x1902, lists({{4, 1}}, {}));
    EXPECT_EQ(listOf(2), L{}) << "the full lists empty the latest contacts";
    EXPECT_EQ(listOf(0), (L{"4:1"}));

    // Each body breaks off or carries an impossible count, and the lists must stay as they were.
    // That needs the check of the whole body to come before the first change: the enemies cut
    // short follow a complete friend 5, who must not appear either.
    struct Bad {
        const char* name;
        unsigned short code;
        std::string body;
    } bad[] = {
        {"a friend count past the body", 0x1902, WireBytes().u16(200).raw(withText({1, 1})).str()},
        {"a negative count", 0x1902, WireBytes().u16(0xFFFF).str()},
        {"enemies cut short", 0x1902, lists({{5, 1}}, {{6, 1}}).substr(0, 30)},
        {"removals past the body", 0x1904, WireBytes().u16(0).u16(3).i32(4).str()},
        {"a contact cut short", 0x1904, temp({{5, 1}}, {}).substr(0, 10)},
        {"online entries past the body", 0x1920, WireBytes().u8(9).i32(4).u8(1).str()},
        {"a negative online count", 0x1920, WireBytes().u8(0x80).str()},
    };
    for (const Bad& b : bad) {
        parse(b.code, b.body);
        // The online entry in one of the bodies names friend 4 itself, so a report applied halfway
        // would show here as a raised key.
        EXPECT_EQ(listOf(0), (L{"4:1"})) << b.name;
        EXPECT_EQ(listOf(2), L{}) << b.name;
    }
}

// A delete takes the first record with the role id from its own list and stops there. With 1
// stored twice, 1:10 goes and 1:5 stays, and the enemy of the same id is left for the other call.
TEST(ContactLists, LocalDeletesTouchOnlyTheFirstRecordOfTheirList) {
    parse(0x1902, lists({{1, 10}, {1, 5}, {2, 1}}, {{1, 3}}));
    VelmoraFriendSt key{};
    // The record passed in is only a search key; its role id is all that is filled in.
    key.roleId = 1;
    velmora_delete_friend(&key);
    EXPECT_EQ(listOf(0), (L{"1:5", "2:1"}));
    EXPECT_EQ(listOf(1), (L{"1:3"}));
    velmora_delEnermy(&key);
    EXPECT_EQ(listOf(1), L{});
    key.roleId = 42;
    velmora_delete_friend(&key);  // not there
    // Null arguments are accepted by all three calls and change nothing.
    velmora_delete_friend(nullptr);
    velmora_addNewFriend(nullptr);
    velmora_setFriendList(nullptr);
    EXPECT_EQ(listOf(0), (L{"1:5", "2:1"}));
    velmora_friend_deinit();
    EXPECT_EQ(velmora_getFriendListSize(0), 0);
}

namespace {
// Gives the panel tests a running scene, a live connection to a local peer that records what is
// sent, and two friends: 5 in row 0 and 6 in row 1.
class ContactListsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::getInstance()->runWithScene(eng::Scene::create());
        NetManager::g_connect("127.0.0.1", peer.port());
        // The connection is made in the background, so the setup waits for state 2 before a test
        // may expect anything to be sent.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
        parse(0x1902, lists({{5, 10}, {6, 9}}, {}));
        // The lists were asked for just now: opening a panel sends nothing.
        FriendLayer::_listRequested = true;
        // The flag and the time together keep a new panel from asking for the lists, so the frames
        // the peer sees come from the tested actions alone.
        FriendLayer::_lastOpenTick = tiq_getUptime();
    }
    // The panel leaves the stage before the connection and the main role go away. A test that made
    // no panel finds none here, hence the null check.
    void TearDown() override {
        if (FriendLayer* p = FriendLayer::getInstance()) p->removeFromParent();
        eng::headless::step();
        NetManager::g_close();
        GlobalData::freeMainRole();
    }
    // The panel on the stage with its menu open on the row of that index.
    FriendLayer* chooseRow(long idx) {
        FriendLayer* panel = FriendLayer::create();
        eng::Director::getInstance()->getRunningScene()->addChild(panel);
        // A frame must run before the lookup so that the table has its cells, and another after
        // the tap so that the choice has taken effect when the test goes on.
        eng::headless::step();
        eng::TableViewCell* cell = panel->getTable()->cellAtIndex(idx);
        eng::headless::tap(cell->convertToWorldSpace(eng::Vec2(140, 32)));
        eng::headless::step();
        return panel;
    }
    // The new role is handed to GlobalData, and freeMainRole ends it, in the test itself or in
    // TearDown.
    void becomeRole(int id) {
        auto* me = new VelmoraRole();
        me->roleId = id;
        GlobalData::setMainRole(me);
    }
    LoopbackPeer peer;
};
} // namespace

// Both actions are static and find the panel themselves, so they have to cope with no panel at all
// and with a panel on which no row was chosen.
TEST_F(ContactListsPanel, WithoutAPanelOrASelectionNothingHappens) {
    becomeRole(77);
    FriendLayer::friendDeleted();
    FriendLayer::friendToBlacklist();
    eng::RefPtr<FriendLayer> panel(FriendLayer::create());
    FriendLayer::friendDeleted();
    FriendLayer::friendToBlacklist();
    EXPECT_EQ(listOf(0), (L{"5:10", "6:9"}));
    // The wait gives a frame sent by mistake time to arrive; checked at once, the empty list would
    // prove little.
    support::pumpFor(120);
    EXPECT_TRUE(peer.frames().empty());
}

// Row 1 holds contact 6. The second call still has the old selection but finds no such contact,
// and it must not fall back on the friend that is left. The server is not told of the deletion.
TEST_F(ContactListsPanel, DeletingTheSelectedContactIsLocal) {
    becomeRole(77);
    chooseRow(1);
    FriendLayer::friendDeleted();
    EXPECT_EQ(listOf(0), (L{"5:10"}));
    FriendLayer::friendDeleted();
    EXPECT_EQ(listOf(0), (L{"5:10"})) << "the contact is gone: nothing more";
    support::pumpFor(120);
    EXPECT_TRUE(peer.frames().empty());
}

// Without a main role there is no own id to send, so the friend is not dropped either. The
// selection outlives that refused call, and the second one succeeds without a new tap.
TEST_F(ContactListsPanel, TheBlacklistSendsTheContactAndTheOwnIdThenDropsTheFriend) {
    becomeRole(77);
    chooseRow(0);
    GlobalData::freeMainRole();
    FriendLayer::friendToBlacklist();
    EXPECT_EQ(listOf(0), (L{"5:10", "6:9"})) << "without a main role nothing happens";
    becomeRole(77);
    FriendLayer::friendToBlacklist();
    ASSERT_TRUE(peer.waitForFrames(1));
    // The leading 12 counts the bytes after itself: 2 for the code, 2 for the zero field and 4 for
    // each id, the contact first and then the own role.
    EXPECT_TRUE(peer.frames()[0] == WireBytes().i32(12).u16(0x190F).u16(0).i32(5).i32(77).str());
    EXPECT_EQ(listOf(0), (L{"6:9"}));
}
