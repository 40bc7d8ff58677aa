// The server list: a grid of reused cells, the pictures of an entry's state, the choice of
// a server and the connection to it, and the list freed when the screen goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Net/ServerListInfo.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/ServerItem.h"
#include "Scene/ServerListSceneLayer.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/velmora_mem.h"
#include "gui/QNLableTTF.h"
#include "gui/QNTableView.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/TableViewCell.h"
#include "eng/TempRoots.h"
#include "eng/Texture2D.h"
#include "support/EnterGameBody.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/ShownTexts.h"
#include "support/WireBytes.h"

namespace {
// One server of a list, written as a literal in the order of the fields. The strings are only
// borrowed: listOf hands each one to getStringCopy, so they need to live no longer than that call.
struct Entry {
    int id;
    const char* name;
    const char* ip;
    // An int, so that a row can also hold 65536, one more than the last valid port.
    int port;
    int ancStat;
    int netStat;
    const char* msg;
};

// Builds the list the way the screen takes it over: both blocks come from VELMORA_MALLOC and no
// test releases them, because a list given to show() belongs to the screen.
ServerListInfo* listOf(const std::vector<Entry>& entries) {
    auto* list = static_cast<ServerListInfo*>(VELMORA_MALLOC(sizeof(ServerListInfo)));
    // The count is 16 bits wide, so 32767 entries are the most a list can state;
    // ManyServersKeepOnlyTheVisibleCells uses exactly that many.
    list->count = static_cast<int16_t>(entries.size());
    // An empty list still gets room for one entry, so the size asked for is never zero. That entry
    // stays unfilled.
    list->entries = static_cast<ServerInfo*>(VELMORA_MALLOC(sizeof(ServerInfo) * (entries.empty() ? 1 : entries.size())));
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Braces refuse to narrow an int, hence the cast of netStat to its one signed byte; the -1
        // of a closed server survives it.
        list->entries[i] = {e.id, getStringCopy(e.name), getStringCopy(e.ip), e.port, e.ancStat,
                            static_cast<int8_t>(e.netStat), getStringCopy(e.msg)};
    }
    return list;
}

// Gives an empty string for a missing sprite or texture, so a comparison with endsWith fails as an
// expectation and does not crash the test.
std::string pictureOf(const eng::Sprite* s) {
    return s && s->getTexture() ? s->getTexture()->getPath() : std::string();
}
// Pictures are compared by the tail of their path, whatever directory stands in front. The length
// is tested first because size() is unsigned: a path shorter than the tail would wrap the
// subtraction to a huge offset.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Every test puts a real server list scene on the director and points its entries at a peer in the
// same process. TearDown runs before the members are destroyed, so the connection is closed while
// that peer still exists.
class ServerListScreen : public ::testing::Test {
protected:
    void SetUp() override {
        support::useGeneratedResources();
        // The role request carries this account, and with an empty one no request is sent, so it
        // has to be set before a connection is made.
        GlobalData::setAccount("acc-1");
    }
    void TearDown() override {
        NetManager::g_close();
        Tlv_msgbox::closeMsgBox();
        // An empty scene takes the place of the screen under test, and the frames stepped after it
        // let the change happen inside the test and not in the next one.
        eng::Director::getInstance()->replaceScene(eng::Scene::create());
        eng::headless::step();
        eng::headless::step();
    }
    // Runs the screen over the given list and looks it up by its tag after one frame. The result
    // is null when the running scene holds no such layer, so callers assert on it before use.
    // Calling it again in a loop puts a new screen in place of the last.
    ServerListSceneLayer* show(ServerListInfo* list) {
        eng::Director::getInstance()->runWithScene(ServerListSceneLayer::scene(list));
        eng::headless::step();
        return dynamic_cast<ServerListSceneLayer*>(
            eng::Director::getInstance()->getRunningScene()->getChildByTag(ServerListSceneLayer::kTag));
    }
    // Reaches an item through the live cell that holds it. An index without a live cell gives
    // null.
    ServerItem* itemAt(ServerListSceneLayer* s, long i) {
        eng::TableViewCell* cell = s->getTable()->cellAtIndex(i);
        return cell ? dynamic_cast<ServerItem*>(cell->getChildByTag(ServerListSceneLayer::kItemTag)) : nullptr;
    }
    eng::TempRoots roots;
    // The game server's end: entries carry its port(), frames() holds what the screen sent and
    // accepted() counts the connections made. Nothing resets these between the cases of one test.
    LoopbackPeer game;
};

// Two servers that can be entered, with ids 11 and 12, and a third whose netStat of -1 closes it
// and whose msg says why. The ids differ from the indexes 0 to 2, so a request shows which of the
// two was sent.
std::vector<Entry> three(int port) {
    return {{11, "一服", "127.0.0.1", port, 1, 0, nullptr},
            {12, "二服", "127.0.0.1", port, 2, 3, nullptr},
            {13, "三服", "127.0.0.1", port, 1, -1, "维护中"}};
}
} // namespace

TEST_F(ServerListScreen, ThreeServersFillTwoRowsFromTheTopWithTheFirstHighlighted) {
    ServerListSceneLayer* s = show(listOf(three(game.port())));
    ASSERT_NE(s, nullptr);
    QNTableView* t = s->getTable();
    ASSERT_NE(t, nullptr);
    // The view is centred on the 960 x 540 design: half of 670 x 360 taken from (480, 270) puts
    // its lower left corner at (145, 90).
    EXPECT_EQ(t->getPosition(), eng::Vec2(480 - 335, 270 - 180));
    EXPECT_EQ(t->getViewSize(), eng::Size(670, 360));
    std::vector<eng::TableViewCell*> cells = t->liveCells();
    ASSERT_EQ(cells.size(), 3u);
    // Two cells side by side in the top row, the third alone below.
    EXPECT_EQ(t->cellOffsetForIndex(0).y, t->cellOffsetForIndex(1).y);
    // The y axis points up, so the lower row has the smaller offset.
    EXPECT_LT(t->cellOffsetForIndex(2).y, t->cellOffsetForIndex(0).y);
    EXPECT_EQ(t->cellOffsetForIndex(1).x - t->cellOffsetForIndex(0).x, 335);
    for (long i = 0; i < 3; ++i) {
        ServerItem* item = itemAt(s, i);
        ASSERT_NE(item, nullptr);
        // The middle of a cell that is 335 wide, half the view, and 72 high.
        EXPECT_EQ(item->getPosition(), eng::Vec2(167.5f, 36));
        EXPECT_EQ(item->getSelectedBackground()->isVisible(), i == 0) << i;
        EXPECT_EQ(item->getNormalBackground()->isVisible(), i != 0) << i;
    }
    EXPECT_EQ(itemAt(s, 1)->getNameLabel()->getString(), "二服");
    // OK connects to the first entry, and the game server is asked for its roles once.
    s->onClickOk();
    ASSERT_TRUE(support::pumpUntil([&] { return !game.frames().empty(); }));
    // A second request would need time to arrive; without this wait the count of one would hold
    // even if the screen asked twice.
    support::pumpFor(50);
    ASSERT_EQ(game.frames().size(), 1u);
    // The body is the account as a 16-bit length string followed by the entry's id, 11, not its
    // index 0.
    EXPECT_EQ(game.frames()[0], LoopbackPeer::frame(0x1005, support::WireBytes().str16("acc-1").i32(11).str()));
}

// The frame, the title bar and the title over the table, on the 960 x 540 design.
TEST_F(ServerListScreen, TheFrameAndTheTitleStandOverTheTable) {
    ServerListSceneLayer* s = show(listOf(three(game.port())));
    ASSERT_NE(s, nullptr);
    std::vector<eng::Scale9Sprite*> frame, bar;
    std::vector<QNLableTTF*> titles;
    for (eng::Node* child : s->getChildren()) {
        // The sprites are told apart by their picture among the direct children; one without a
        // texture has no path to compare and is passed over.
        if (auto* n = dynamic_cast<eng::Scale9Sprite*>(child); n && n->getTexture()) {
            if (endsWith(n->getTexture()->getPath(), "gui/frame_1.png")) frame.push_back(n);
            if (endsWith(n->getTexture()->getPath(), "gui/title_blue.png")) bar.push_back(n);
        }
        if (auto* l = dynamic_cast<QNLableTTF*>(child)) titles.push_back(l);
    }
    ASSERT_EQ(frame.size(), 1u);
    // 20 wider than the table on each side and 33 higher above and below, around the same centre.
    EXPECT_EQ(frame[0]->getContentSize(), eng::Size(710, 426));
    EXPECT_EQ(frame[0]->getPosition(), eng::Vec2(480, 270));
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_FLOAT_EQ(bar[0]->getContentSize().width, 760);
    // 213 is half the frame's height of 426, so the bar is centred on the frame's top edge, at y
    // 483.
    EXPECT_EQ(bar[0]->getPosition(), eng::Vec2(480, 270 + 213));
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->getString(), "服务器选择");
    EXPECT_EQ(titles[0]->getFontName(), "FZHei-B01S");
    EXPECT_FLOAT_EQ(titles[0]->getFontSize(), 20);
    EXPECT_EQ(titles[0]->getPosition(), eng::Vec2(480, 270 + 213));
    // Each cell's name in the same font.
    QNLableTTF* name = itemAt(s, 0)->getNameLabel();
    EXPECT_EQ(name->getFontName(), "FZHei-B01S");
    EXPECT_FLOAT_EQ(name->getFontSize(), 20);
    EXPECT_EQ(name->getPosition(), eng::Vec2(0, 0));
}

TEST_F(ServerListScreen, ATapOnACellMovesTheHighlightAndConnectsToIt) {
    ServerListSceneLayer* s = show(listOf(three(game.port())));
    ASSERT_NE(s, nullptr);
    // Stands in for a finger on the second cell. The tap alone connects; OK is not pressed.
    s->cellTouched(s->getTable(), s->getTable()->cellAtIndex(1));
    EXPECT_EQ(s->getSelected(), 1);
    EXPECT_TRUE(itemAt(s, 1)->getSelectedBackground()->isVisible());
    EXPECT_FALSE(itemAt(s, 0)->getSelectedBackground()->isVisible());
    ASSERT_TRUE(support::pumpUntil([&] { return !game.frames().empty(); }));
    EXPECT_EQ(game.frames()[0], LoopbackPeer::frame(0x1005, support::WireBytes().str16("acc-1").i32(12).str()));
}

TEST_F(ServerListScreen, BadgeAndStateIconFollowTheEntryAlsoInAReusedCell) {
    // The icon does not follow netStat alone: the last two rows share -1, yet ancStat 1 gives
    // zt_lc and ancStat 0 gives zt_yj. An ancStat of 0 gets the same badge as 2.
    struct Case {
        int ancStat, netStat;
        const char* badge;
        const char* icon;
    } cases[] = {{1, 0, "gui/bz_new.png", "gui/zt_yl.png"},
                 {2, 3, "gui/bz_hot.png", "gui/zt_yj.png"},
                 {1, -1, "gui/bz_new.png", "gui/zt_lc.png"},
                 {0, -1, "gui/bz_hot.png", "gui/zt_yj.png"}};
    for (const Case& c : cases) {
        // The item is built straight from an entry, outside any table or scene, with every string
        // null.
        ServerInfo e{1, nullptr, nullptr, 0, c.ancStat, static_cast<int8_t>(c.netStat), nullptr};
        ServerItem* item = ServerItem::create(&e);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(endsWith(pictureOf(item->getBadge()), c.badge)) << c.ancStat << "," << c.netStat;
        EXPECT_TRUE(endsWith(pictureOf(item->getStateIcon()), c.icon)) << c.ancStat << "," << c.netStat;
        EXPECT_EQ(item->getNameLabel()->getString(), "");  // a null name shows nothing
        EXPECT_TRUE(item->getNormalBackground()->isVisible()) << "built unselected";
        EXPECT_FALSE(item->getSelectedBackground()->isVisible());
        // The same item reused for the first case's entry shows that entry's pictures, in
        // the places of the old ones, which are gone.
        ServerInfo first{2, nullptr, nullptr, 0, 1, 0, nullptr};
        item->updateData(&first);
        EXPECT_TRUE(endsWith(pictureOf(item->getBadge()), "gui/bz_new.png"));
        EXPECT_TRUE(endsWith(pictureOf(item->getStateIcon()), "gui/zt_yl.png"));
        EXPECT_EQ(item->getBadge()->getPosition(), eng::Vec2(-131.5f, 2));
        EXPECT_EQ(item->getStateIcon()->getPosition(), eng::Vec2(117.5f, 0));
        // Had updateData added its two pictures without removing the old ones, the count would be
        // 7.
        EXPECT_EQ(item->getChildrenCount(), 5u) << "two backgrounds, badge, name, state icon";
    }
    // Where a newly built item puts them.
    ServerInfo e{3, nullptr, nullptr, 0, 2, 3, nullptr};
    ServerItem* item = ServerItem::create(&e);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getBadge()->getPosition(), eng::Vec2(-131.5f, 2));
    EXPECT_EQ(item->getStateIcon()->getPosition(), eng::Vec2(117.5f, 0));
}

TEST_F(ServerListScreen, EntriesThatCannotBeEnteredShowWhyAndConnectNothing) {
    // Two kinds of refusal are told apart. A netStat of -1 or a null ip shows the entry's own msg,
    // or no box when that is null too. An ip of 256 bytes or a port outside 1 to 65535 shows a
    // fixed text about the address.
    struct Case {
        const char* what;
        Entry entry;
        const char* shown;  // "" shows no box
    } cases[] = {
        {"netStat -1", {1, "a", "127.0.0.1", game.port(), 1, -1, "维护中"}, "维护中"},
        {"netStat -1, null msg", {1, "a", "127.0.0.1", game.port(), 1, -1, nullptr}, ""},
        {"no ip", {1, "a", nullptr, game.port(), 1, 0, "没有地址"}, "没有地址"},
        {"null name", {1, nullptr, nullptr, game.port(), 1, 0, nullptr}, ""},
        {"256-byte ip", {1, "a", nullptr, game.port(), 1, 0, nullptr}, "服务器地址无效，无法连接。"},
        {"port 0", {1, "a", "127.0.0.1", 0, 1, 0, nullptr}, "服务器地址无效，无法连接。"},
        {"port 65536", {1, "a", "127.0.0.1", 65536, 1, 0, nullptr}, "服务器地址无效，无法连接。"},
    };
    // Lives outside the loop because the row keeps only a pointer into it.
    std::string longIp(256, '1');
    for (Case& c : cases) {
        // The row cannot name the long string when the table is written, so its ip is filled in
        // here; left null, it would repeat the case without an ip.
        if (std::string(c.what) == "256-byte ip") c.entry.ip = longIp.c_str();
        ServerListSceneLayer* s = show(listOf({c.entry}));
        ASSERT_NE(s, nullptr);
        s->onClickOk();
        eng::headless::step();
        if (*c.shown) {
            EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), c.shown)) << c.what;
        } else {
            EXPECT_EQ(testsupport::msgboxText(), "") << c.what;
        }
        // A wait box would mean that a connection had been started.
        EXPECT_EQ(testsupport::waitBoxText(), "") << c.what;
        // Closed before the next case, or its text could be taken for that case's answer.
        Tlv_msgbox::closeMsgBox();
        eng::headless::step();
    }
    // Gives a connection wrongly started by one of the cases time to reach the peer before the
    // count is read.
    support::pumpFor(50);
    EXPECT_EQ(game.accepted(), 0);
}

TEST_F(ServerListScreen, AFailedConnectionClosesTheWaitBoxWithAToast) {
    for (NetManager::NETSTATE st :
         {NetManager::NETSTATE_CONNECT_FAILED, NetManager::NETSTATE_HOST_NOT_FOUND, NetManager::NETSTATE_SOCKET_FAILED}) {
        ServerListSceneLayer* s = show(listOf(three(game.port())));
        ASSERT_NE(s, nullptr);
        // The states are fed in by hand, with no connection behind them. This one puts the wait
        // box up first; otherwise finding none after the failure would prove nothing.
        s->onStateChange(NetManager::NETSTATE_CONNECTING);
        eng::headless::step();
        EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), "正在连接服务器..."));
        s->onStateChange(st);
        eng::headless::step();
        EXPECT_EQ(testsupport::waitBoxText(), "") << st;
        EXPECT_TRUE(testsupport::shows(testsupport::toastText(), "服务器连接失败!")) << st;
    }
}

TEST_F(ServerListScreen, BackReturnsToTheStartScreenAndTheListIsFreedOnce) {
    ServerListSceneLayer* s = show(listOf(three(game.port())));
    ASSERT_NE(s, nullptr);
    s->onClickBack();
    // The start screen is recognised by its tag in the running scene, which may take some frames
    // to change and may be null meanwhile.
    ASSERT_TRUE(support::pumpUntil([] {
        eng::Scene* r = eng::Director::getInstance()->getRunningScene();
        return r && r->getChildByTag(MAIN_SCENE_TAG) != nullptr;
    }));
    // The allocation report of the fixture checks that the list went, and only once.
}

TEST_F(ServerListScreen, ManyServersKeepOnlyTheVisibleCells) {
    std::vector<Entry> many(32767, Entry{1, "s", "127.0.0.1", 1, 1, 0, nullptr});
    ServerListSceneLayer* s = show(listOf(many));
    ASSERT_NE(s, nullptr);
    // 360 / 72 = 5 rows fit the view; two more are allowed for rows cut at the edges, with two
    // cells to a row: at most 14 cells for 32767 servers.
    EXPECT_LE(s->getTable()->liveCells().size(), 2u * (360 / 72 + 2));
}

TEST_F(ServerListScreen, ANegativeCountShowsNoServerAndConnectsNothing) {
    ServerListInfo* list = listOf({});
    // The single entry allocated behind this list was never filled in, so neither the table nor
    // the connection may read it, not even at index 0, which OK would choose.
    list->count = -3;
    ServerListSceneLayer* s = show(list);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->getTable()->liveCells().empty());
    s->onClickOk();
    EXPECT_FALSE(s->connectServer(0));
    support::pumpFor(30);
    EXPECT_EQ(testsupport::waitBoxText(), "") << "no connection was started";
    EXPECT_TRUE(game.frames().empty());
}

namespace {
// Answers every lookup with no address, so the 255-byte name never reaches a real resolver.
std::vector<NetAddress> noSuchHost(const char*, unsigned) { return {}; }
}  // namespace

// The edges of what the screen connects to: the longest name the connection holds, and the
// first and last port. No name is looked up for real.
TEST_F(ServerListScreen, TheLongestNameAndTheEdgePortsAreConnected) {
    NetManager::setResolver(noSuchHost);
    // The longest name that is accepted; the test of refused entries shows 256 bytes turned away.
    std::string longest(255, 'h');
    struct Case {
        const char* what;
        const char* ip;
        int port;
    } cases[] = {{"a 255-byte name", longest.c_str(), 7000}, {"port 1", "127.0.0.1", 1}, {"port 65535", "127.0.0.1", 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the connection of the case before, so the host and port read below can only come
        // from this one.
        NetManager::g_close();
        ServerListSceneLayer* s = show(listOf({{5, "edge", c.ip, c.port, 1, 0, nullptr}}));
        ASSERT_NE(s, nullptr);
        s->onClickOk();
        eng::headless::step();
        EXPECT_EQ(testsupport::msgboxText(), "");
        ASSERT_NE(NetManager::_gNetManager, nullptr);
        // Only what the connection was given is checked, not whether it succeeds, since nothing
        // need listen on these ports.
        EXPECT_STREQ(NetManager::_gNetManager->getHost(), c.ip);
        EXPECT_EQ(NetManager::_gNetManager->getPort(), static_cast<unsigned>(c.port));
    }
    NetManager::g_close();
    // The resolver is static and would outlast this test. It is taken out only after the
    // connection that used it is closed.
    NetManager::setResolver(nullptr);
}

// Each state reported to the screen while a connection to a server is under way.
TEST_F(ServerListScreen, EachConnectionStateDoesWhatItsRowSays) {
    // Each row starts from a real connection to the second server, with a default wait box on
    // screen, and then reports one state by hand. What changes after that is the work of
    // onStateChange.
    struct Case {
        const char* what;
        NetManager::NETSTATE state;
        const char* account;
        const char* box;  // the wait box afterwards, and how long it stays (0: left alone)
        float seconds;
        // Null when no toast may appear.
        const char* toast;
        bool asksForRoles;
    } cases[] = {
        {"connecting: its box for 100 s", NetManager::NETSTATE_CONNECTING, "acc-1", "正在连接服务器...", 100, nullptr, false},
        {"connected: the roles are asked for, the box stays", NetManager::NETSTATE_CONNECTED, "acc-1",
         Tlv_waitMsgbox::kDefaultText, 0, nullptr, true},
        {"connected without an account: nothing is asked", NetManager::NETSTATE_CONNECTED, "", Tlv_waitMsgbox::kDefaultText,
         0, nullptr, false},
        {"connect failed", NetManager::NETSTATE_CONNECT_FAILED, "acc-1", "", 0, "服务器连接失败!", false},
        {"host not found", NetManager::NETSTATE_HOST_NOT_FOUND, "acc-1", "", 0, "服务器连接失败!", false},
        {"socket failed", NetManager::NETSTATE_SOCKET_FAILED, "acc-1", "", 0, "服务器连接失败!", false},
        {"idle: nothing", NetManager::NETSTATE_NONE, "acc-1", Tlv_waitMsgbox::kDefaultText, 0, nullptr, false},
        {"reconnecting: nothing", NetManager::NETSTATE_RECONNECTING, "acc-1", Tlv_waitMsgbox::kDefaultText, 0, nullptr, false},
        {"closed: nothing", NetManager::NETSTATE_CLOSED, "acc-1", Tlv_waitMsgbox::kDefaultText, 0, nullptr, false},
    };
    // Both totals run over all rows, because the peer keeps its frames and its count: the first
    // row ends with 1 frame, the second with 3 (its own request and the one asked for by the
    // state), the third, without an account, still with 3.
    size_t asked = 0;
    int connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the tap, since the request made on connecting already depends on it.
        GlobalData::setAccount(c.account);
        ServerListSceneLayer* s = show(listOf(three(game.port())));
        ASSERT_NE(s, nullptr);
        s->cellTouched(s->getTable(), s->getTable()->cellAtIndex(1));  // the connection is under way
        ASSERT_TRUE(support::pumpUntil([&] { return game.accepted() == connections + 1; }));
        ++connections;
        const size_t own = asked + (std::string(c.account).empty() ? 0 : 1);  // the connection's own request
        ASSERT_TRUE(support::pumpUntil([&] { return game.frames().size() == own; }));
        // Without an account the wait above ends at once, so this pause is what would let an
        // unwanted request show up in the count checked again below.
        support::pumpFor(50);
        ASSERT_EQ(game.frames().size(), own);
        asked = game.frames().size();
        // Replaces the box of the connection itself, so that a box left alone can be told from one
        // that the state put up or closed.
        Tlv_waitMsgbox::show();  // a box of 30 s on screen before the state
        eng::headless::step();
        s->onStateChange(c.state);
        eng::headless::step();
        if (c.asksForRoles) {
            ASSERT_TRUE(support::pumpUntil([&] { return game.frames().size() == asked + 1; }));
            EXPECT_EQ(game.frames().back(), LoopbackPeer::frame(0x1005, support::WireBytes().str16("acc-1").i32(12).str()));
            asked = game.frames().size();
        } else {
            // Absence can only be seen after a while: a request sent by mistake gets time to
            // arrive.
            support::pumpFor(30);
            EXPECT_EQ(game.frames().size(), asked);
        }
        EXPECT_EQ(testsupport::toastText() != "", c.toast != nullptr);
        if (c.toast) {
            EXPECT_TRUE(testsupport::shows(testsupport::toastText(), c.toast));
        }
        if (!*c.box) {
            EXPECT_EQ(testsupport::waitBoxText(), "");
            // A toast still on screen would fail the next row if that one expects none.
            eng::headless::advance(10);  // the toast goes
            continue;
        }
        if (c.seconds == 0) {
            EXPECT_TRUE(testsupport::shows(testsupport::waitBoxText(), c.box)) << "the box on screen before is left alone";
        } else {
            // The 100 s also prove that the box was replaced, as the one shown before would be
            // gone after 30 s.
            EXPECT_TRUE(testsupport::waitBoxLasts(c.box, c.seconds));
        }
    }
}
