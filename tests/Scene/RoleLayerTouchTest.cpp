// The role layer: placing roles on screen, dropping far players and the map touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Net/NetManager.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_list.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/AnimationRole.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "eng/TableViewDataSource.h"
#include "eng/Texture2D.h"
#include "gui/QNLableTTF.h"
#include "gui/QNMenu.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/MapWorldFixture.h"
#include "support/ShownTexts.h"
#include "support/WireBytes.h"

using support::MapWorldTest;
using support::Request;
using support::WireBytes;

namespace {
// On the 3000 x 2000 map 9002 with the main role at (1500, 1000), the camera centre is
// (1500, 1000): a map point (x, y) is shown at (x - 1020, 1270 - y), the main role at
// (480, 270).
class RoleLayerTouch : public MapWorldTest {
protected:
    // IsSkipped() has to be asked because a skip raised inside the base SetUp() only returns from
    // that function; without the check, enterMap() would still run. The main role gets id 1, the
    // id the expected requests below carry.
    void SetUp() override {
        MapWorldTest::SetUp();
        if (IsSkipped()) return;
        enterMap(9002, 9002);
        me = addMe(1, 1500, 1000);
        eng::headless::step();
    }
    // Turns a map point, y down, into a screen point, y up. It holds only while the view centre is
    // (1500, 1000): 1500 - 1020 = 480 and 1270 - 1000 = 270. A point 50 further down the map, at y
    // 1050, is shown 50 lower, at 220.
    static eng::Vec2 screenOf(int x, int y) { return {static_cast<float>(x - 1020), static_cast<float>(1270 - y)}; }
    // Back at (1500, 1000) with the camera on it, nothing open that takes the touches.
    void resetMe() {
        // Stopping comes before placing, so that a walk left over from the last case can't carry
        // the role off the point again. The view is set too, because screenOf() is only right for
        // this centre.
        me->stopMove();
        me->updatePosition(1500, 1000);
        scene->getMapLayer()->setViewPos(1500, 1000);
        // An earlier case may have left these open: a talk brings up the wait box, a tap on a
        // player the menu.
        Tlv_waitMsgbox::closeWaitMsgBox();
        QNMenu::close();
        eng::headless::step();
    }
    // Takes map coordinates, so that a case can be given relative to a role's feet. The step after
    // the tap lets work that waits for the next frame run before the test looks.
    void tapMap(int x, int y) {
        eng::headless::tap(screenOf(x, y));
        eng::headless::step();
    }
    // Stays null when the set-up is skipped, but then gtest doesn't run the test body either.
    VelmoraRole* me = nullptr;
};
} // namespace

TEST_F(RoleLayerTouch, RolesAreDrawnWhereTheCameraShowsTheirMapPoint) {
    VelmoraNpcRole* npc = addNpc(5, 1300, 960);
    VelmoraRole* p = addPlayer(6, 1250, 1100);
    eng::headless::step();
    // By screenOf(), (1300, 960) becomes (280, 310) and (1250, 1100) becomes (230, 170): the
    // greater map y stands lower on the screen.
    EXPECT_EQ(me->getPosition(), eng::Vec2(480, 270));
    EXPECT_EQ(npc->getPosition(), screenOf(1300, 960));
    EXPECT_EQ(p->getPosition(), screenOf(1250, 1100));
    EXPECT_EQ(p->getLocalZOrder(), 1100) << "drawn in the order of the map y";
    // Extreme server points are placed without overflow.
    VelmoraRole* far = addPlayer(7, INT32_MAX, INT32_MIN);
    eng::headless::step();
    // 1270 - INT32_MIN is 2147484918, more than a 32-bit int holds, so the expected values are
    // worked out in 64 bits and only then made float.
    EXPECT_FLOAT_EQ(far->getPositionX(), static_cast<float>(int64_t{INT32_MAX} - 1020));
    EXPECT_FLOAT_EQ(far->getPositionY(), static_cast<float>(1270 - int64_t{INT32_MIN}));
}

TEST_F(RoleLayerTouch, PlayersAtNineHundredSixtyAcrossOrFiveHundredFortyUpAreDropped) {
    // The distances are taken from the main role at (1500, 1000). Player 10 at x 540 is exactly
    // 960 away and goes, player 11 at x 541 is 959 away and stays. Player 15 is one short on both
    // axes and stays though it is about 1100 away in a straight line, so each axis is judged by
    // itself.
    struct Case {
        int id, x, y;
        bool stays;
    } cases[] = {
        {10, 1500 - 960, 1000, false}, {11, 1500 - 959, 1000, true}, {12, 1500 + 960, 1000, false},
        {13, 1500, 1000 + 540, false}, {14, 1500, 1000 - 539, true},  {15, 1500 + 959, 1000 + 539, true},
    };
    for (const Case& c : cases) addPlayer(c.id, c.x, c.y);
    // At map x -500 this NPC is 2000 from the main role, more than twice the distance at which a
    // player goes.
    addNpc(20, 1500 - 2000, 1000);
    // The clock runs for just over a second before the lookups, so the players need not vanish at
    // once.
    eng::headless::advance(1.05f);
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    for (const Case& c : cases) EXPECT_EQ(roles->getRoleById(c.id) != nullptr, c.stays) << c.id;
    EXPECT_NE(roles->getNpcById(20), nullptr) << "NPCs are never dropped";
    EXPECT_EQ(roles->getMe(), me);
}

TEST_F(RoleLayerTouch, ATapNearAnNpcTalksToIt) {
    // The area that counts reaches from the feet upward: 37 to either side and 132 up still hit,
    // while 40 to the side, 140 up or 1 below miss. In the first case the tap is at map (1410,
    // 950), which is (390, 320) on screen.
    struct Case {
        const char* name;
        int dx, dy;  // from the NPC's feet, map pixels (y down)
        bool talks;
    } cases[] = {
        {"10 right, 100 up", 10, -100, true},   {"37 left, at the feet", -37, 0, true},
        {"37 right, 132 up", 37, -132, true},  {"40 right", 40, -100, false},
        {"140 up", 10, -140, false},           {"1 below the feet", 0, 1, false},
    };
    VelmoraNpcRole* npc = addNpc(5, 1400, 1050, "elder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One NPC serves all the cases, so the requests and the state left by the case before have
        // to be cleared first.
        requests.clear();
        resetMe();
        // Set anew for each case, because a hit turns the NPC to direction 2. Left at 2, a later
        // hit would pass even if the NPC no longer turned.
        npc->direction = 4;
        npc->stand();  // facing away, its stand mirrored
        tapMap(1400 + c.dx, 1050 + c.dy);
        if (c.talks) {
            // Exactly one talk request is expected, with the main role's id 1 first and the NPC's
            // id 5 second.
            EXPECT_EQ(only("0x1301"), (std::vector<Request>{{"0x1301", {1, 5}}}));
            EXPECT_EQ(npc->direction, 2) << "the NPC left of the main role turns right";
            ASSERT_NE(npc->getBodyNode()->getSprite(), nullptr);
            EXPECT_FALSE(npc->getBodyNode()->getSprite()->isFlippedX()) << "and stands facing it";
            EXPECT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
            EXPECT_FALSE(me->isMoving());
        } else {
            EXPECT_TRUE(only("0x1301").empty());
            EXPECT_TRUE(me->isMoving()) << "a miss walks";
        }
    }
}

TEST_F(RoleLayerTouch, WhatTheTapHitsDecides) {
    // An NPC goes before a player, and several NPCs bring up the list. The view is 960 wide, so a
    // quarter is 240: a tap at x 1740 is 240 from the main role at 1500 and walks although an NPC
    // stands there, while one at 1739 is 239 away and talks.
    struct Case {
        const char* name;
        std::vector<int> npcs;     // x of NPCs at y 1050
        std::vector<int> players;  // x of players at y 1050
        int tapX, tapY;
        const char* expect;  // "talk", "list", "menu", "walk"
    } cases[] = {
        {"the main role itself is never hit", {}, {}, 1500, 980, "walk"},
        {"an NPC and a player: the NPC", {1400}, {1410}, 1405, 1000, "talk"},
        {"two NPCs: the list", {1400, 1420}, {}, 1410, 1000, "list"},
        {"a player: the menu", {}, {1400}, 1405, 1000, "menu"},
        {"beyond a quarter of the width: a walk", {1250}, {}, 1250, 1000, "walk"},
        {"a quarter of the width exactly: a walk", {1740}, {}, 1740, 1000, "walk"},
        {"a point inside a quarter of the width: the NPC", {1739}, {}, 1739, 1000, "talk"},
        {"beyond a quarter of the height: a walk", {}, {}, 1500, 1140, "walk"},
    };
    // Ids run on from 100 through all the cases, so no two added roles share one and the main
    // role's id 1 is never touched.
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        choices.clear();
        resetMe();
        for (int x : c.npcs) addNpc(id++, x, 1050, "npc");
        for (int x : c.players) addPlayer(id++, x, 1050);
        tapMap(c.tapX, c.tapY);
        // The first sign found names the outcome, so "walk" is reported only when no talk was
        // requested, no list was asked for and no menu is open.
        const std::string got = !only("0x1301").empty() ? "talk"
                                : !choices.empty()      ? "list"
                                : QNMenu::_curMenu      ? "menu"
                                : me->isMoving()        ? "walk"
                                                        : "nothing";
        EXPECT_EQ(got, c.expect);
        // An id may stand for an NPC or for a player, so both removals are tried on each. Roles
        // left standing would be hit by the taps of the next case.
        for (int i = 100; i < id; ++i) {
            scene->getRoleLayer()->delNpc(i);
            scene->getRoleLayer()->delRole(i);
        }
        eng::headless::step();
    }
}

TEST_F(RoleLayerTouch, TheNpcListNamesTheHitNpcsInChildOrderAndSendsTheChosenOne) {
    addNpc(7, 1400, 1050, "first");
    addNpc(8, 1420, 1050, "second");
    // The tap is 10 from either NPC and 50 above their feet, so it hits both.
    tapMap(1410, 1000);
    ASSERT_EQ(choices.size(), 1u);
    const NpcChoice& c = choices[0];
    EXPECT_EQ(c.title, "请选择NPC");
    EXPECT_EQ(c.okCaption, "确定");
    EXPECT_EQ(c.cancelCaption, "取消");
    EXPECT_EQ(c.width, 320);
    EXPECT_EQ(c.height, 270);
    ASSERT_EQ(c.entries.size(), 2u);
    EXPECT_EQ(c.entries[0].text, "first");
    EXPECT_EQ(c.entries[1].text, "second");
    EXPECT_EQ(c.entries[0].id, 0);
    // The entry's script and then OK send 0x1301 with the main role's id and the NPC's.
    LoopbackPeer peer;
    // The scripts send through NetManager, so the connection must be up, state 2, before either of
    // them is run.
    NetManager::g_connect("127.0.0.1", peer.port());
    ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    // Entry 1 is "second", which is NPC 8. Its script has to run before the OK script, the order
    // in which the window runs them for a touched row.
    start_svrctrl(c.entries[1].script.data(), static_cast<int>(c.entries[1].script.size()));
    start_svrctrl(c.okScript.data(), static_cast<int>(c.okScript.size()));
    ASSERT_TRUE(peer.waitForFrames(1));
    // The last number shows which entry was taken: the first one would have given 7.
    EXPECT_EQ(peer.frames()[0], LoopbackPeer::frame(0x1301, WireBytes().u16(0).i32(1).i32(8).str()));
    NetManager::g_close();
}

TEST_F(RoleLayerTouch, TheListWindowOpensForSeveralNpcs) {
    // Other tests read the list from choices, where it is only recorded. After this call the tap
    // opens a Tlv_list, which the loop below looks for among the children of the running scene.
    resetMapWorldRequests();  // the real list window
    addNpc(7, 1400, 1050, "first");
    addNpc(8, 1420, 1050, "second");
    tapMap(1410, 1000);
    eng::headless::step();
    Tlv_list* list = nullptr;
    for (eng::Node* n : eng::Director::getInstance()->getRunningScene()->getChildren())
        if (auto* l = dynamic_cast<Tlv_list*>(n)) list = l;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItems().size(), 2u);
    // The OK script takes the list off the scene, so without this reference the getParent() at the
    // end could read a freed object.
    eng::RefPtr<Tlv_list> keep(list);  // past its closing
    std::vector<std::string> labels;
    for (eng::Node* n : list->getChildren())
        if (auto* l = dynamic_cast<QNLableTTF*>(n)) labels.push_back(l->getString());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "请选择NPC"), labels.end()) << "the title bar";
    // Touching the second row runs its script and then the OK script: 0x1301 for that NPC.
    LoopbackPeer peer;
    NetManager::g_connect("127.0.0.1", peer.port());
    ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    eng::headless::advance(0.4f);
    auto* table = dynamic_cast<eng::TableView*>(list->getChildByTag(TlvItemWindow::kTableTag));
    ASSERT_NE(table, nullptr);
    eng::TableViewCell* row = table->cellAtIndex(1);
    ASSERT_NE(row, nullptr);
    const eng::Size cell = table->getDataSource()->cellSize(table);
    // The middle of the cell is worked out in the row's own coordinates and then turned into world
    // ones, so the tap meets the row wherever the window and the table have put it.
    eng::headless::tap(row->convertToWorldSpace(eng::Vec2(cell.width / 2, cell.height / 2)));
    eng::headless::step();
    eng::headless::step();
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_EQ(peer.frames()[0], LoopbackPeer::frame(0x1301, WireBytes().u16(0).i32(1).i32(8).str()));
    eng::headless::step();
    EXPECT_EQ(list->getParent(), nullptr) << "the OK script closes the list";
    NetManager::g_close();
}

TEST_F(RoleLayerTouch, ThePlayerMenuAsksForTheChosenEntryAFrameLater) {
    VelmoraRole* other = addPlayer(42, 1400, 1050);
    // The player's feet are at (380, 220) on screen; the tap at (390, 300) is 80 above them.
    eng::headless::tap({390, 300});
    eng::headless::step();
    EXPECT_EQ(scene->getRoleLayer()->getSelectedPlayer(), 42);
    ASSERT_NE(QNMenu::_curMenu, nullptr);
    EXPECT_EQ(QNMenu::_curMenu->getParent(), eng::Director::getInstance()->getRunningScene());
    EXPECT_EQ(QNMenu::_curMenu->getTag(), 100);
    // 100 x 280 with 40-high cells on the blue button picture, the seven entries valued 0 to 6.
    QNMenu* menu = QNMenu::_curMenu;
    // Seven entries of 40 make up the height of 280. The menu isn't kept alive by this pointer, so
    // it is read only before the choice; afterwards the test asks _curMenu instead.
    EXPECT_EQ(menu->getContainer()->getContentSize(), eng::Size(100, 280));
    EXPECT_EQ(menu->cellSize(menu->getTable()), eng::Size(100, 40));
    const char* const entries[] = {"切磋", "邀请入队", "交易", "入帮", "查看资料", "加为好友", "观战"};
    ASSERT_EQ(menu->getItems().size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(menu->getItems()[i].text, entries[i]) << i;
        EXPECT_EQ(menu->getItems()[i].value, i) << i;
    }
    eng::TableViewCell* first = menu->getTable()->cellAtIndex(0);
    ASSERT_NE(first, nullptr);
    for (int tag : {QNMenu::kNormalImageTag, QNMenu::kHighlightImageTag}) {
        auto* img = dynamic_cast<eng::Scale9Sprite*>(first->getChildByTag(tag));
        ASSERT_NE(img, nullptr) << tag;
        ASSERT_NE(img->getTexture(), nullptr) << tag;
        // Only the end of the path is compared, since what stands before it depends on where the
        // resources lie.
        const std::string& path = img->getTexture()->getPath();
        EXPECT_TRUE(path.ends_with("gui/sbtn_blue.png")) << tag << ": " << path;
    }
    eng::headless::step();
    // The point fits a menu hanging with its upper left corner at the first tap, (390, 300). The
    // third row of 40 then covers y 220 down to 180, and half the width of 100 is 50, so its
    // middle is (440, 200).
    eng::headless::tap({440, 200});  // the third entry, "交易"
    EXPECT_TRUE(only("0x1501").empty()) << "the choice waits for the next frame";
    eng::headless::step();
    eng::headless::step();
    // The numbers are the tapped player's id 42, the main role's id 1 and the entry's value;
    // values count from 0, so the third entry has 2.
    EXPECT_EQ(only("0x1501"), (std::vector<Request>{{"0x1501", {42, 1, 2}}}));
    EXPECT_EQ(QNMenu::_curMenu, nullptr) << "the menu is removed";
    (void)other;
}

TEST_F(RoleLayerTouch, AFollowerIsToldToFollowAndDoesNotWalk) {
    // Flag value 2 makes the main role a follower. Roaming is started as well, so that the tap has
    // something to stop even though no walk follows.
    me->stateFlags |= 2;
    me->autoWalk();
    tapMap(1600, 1000);
    EXPECT_FALSE(me->isMoving());
    EXPECT_FALSE(me->isAutoWalking()) << "every tap stops roaming first";
    EXPECT_TRUE(testsupport::shows(testsupport::toastText(), "您在队伍中，请听队长指挥!"));
}

TEST_F(RoleLayerTouch, ATapWalksEndsTheRouteAndLeavesTheMark) {
    // The route and the tracking are set up before the tap; otherwise the checks that both have
    // ended would prove nothing. The graph is loaded first, as the route is made on map 9002.
    ASSERT_EQ(loadGraph(WireBytes().u16(1).i32(9002).u16(0).str()), 0);
    VelmoraWorld::getInstance()->createNewWorldPath(9002, 0, 0, 9002, 100, 100);
    me->setTracking(true);
    // The role layer claims every touch: nothing under it (here the map layer) gets it.
    int below = 0;
    eng::TouchListener* under = eng::TouchListener::create();
    // Counts each touch that gets through and, by returning true, would claim it.
    under->onTouchBegan = [&below](eng::Touch*) { return ++below > 0; };
    eng::EventDispatcher* events = eng::Director::getInstance()->getEventDispatcher();
    events->addListenerWithSceneGraphPriority(under, scene->getMapLayer());
    // The touch is given in two halves, so that the mark is looked for while the finger is still
    // down: it comes when the touch begins, not when it ends.
    eng::headless::touchBegan(0, screenOf(1600, 1000));
    VelmoraMap* map = scene->getMapLayer()->getMap();
    AnimationRole* mark = nullptr;
    for (eng::Node* n : map->getChildren())
        if (auto* a = dynamic_cast<AnimationRole*>(n); a && a->getAnimationName() == "e_mouse") mark = a;
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->getLocalZOrder(), 1000);
    EXPECT_EQ(mark->getPosition(), eng::Vec2(1600, 2000 - 1000)) << "the tapped point in the map's own y-up";
    eng::headless::touchEnded(0, screenOf(1600, 1000));
    EXPECT_EQ(below, 0) << "swallowed by the role layer";
    // The callback holds below by reference, so the listener has to go before that local does.
    events->removeListener(under);
    EXPECT_FALSE(VelmoraWorld::getInstance()->isRouteActive());
    EXPECT_FALSE(VelmoraRole::tracking);
    ASSERT_TRUE(me->isMoving());
    EXPECT_EQ(me->getPath()[me->getPathCount() - 1].x, 1600);
    eng::headless::advance(1.0f);
    bool stillThere = false;
    // The mark may have been freed by now, so its address is only compared and never read through.
    for (eng::Node* n : map->getChildren()) stillThere |= n == mark;
    EXPECT_FALSE(stillThere) << "the mark goes when its animation ends";
}

TEST_F(RoleLayerTouch, TheMainRoleIsNeverReplacedOrRemovedByItsId) {
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    // The twin has the main role's id but is another object, at (10, 10). Refusing it means that
    // the lookup still gives me and that the twin gets no parent.
    VelmoraRole* twin = role(1, 10, 10);
    roles->addRole(twin);
    EXPECT_EQ(roles->getRoleById(1), me);
    EXPECT_EQ(twin->getParent(), nullptr);
    roles->delRole(1);
    EXPECT_EQ(roles->getMe(), me);
    // Other players and NPCs replace their own id; players and NPCs are told apart.
    VelmoraRole* a = addPlayer(3, 1400, 1000);
    VelmoraRole* b = addPlayer(3, 1410, 1000);
    EXPECT_EQ(roles->getRoleById(3), b);
    EXPECT_EQ(a->getParent(), nullptr);
    // Player b already holds id 3. The NPC ids are a set of their own, so n2 takes the place of n1
    // without touching b, and delNpc(3) below removes n2 alone.
    VelmoraNpcRole* n1 = addNpc(3, 1420, 1000);
    VelmoraNpcRole* n2 = addNpc(3, 1430, 1000);
    EXPECT_EQ(roles->getNpcById(3), n2);
    EXPECT_EQ(n1->getParent(), nullptr);
    EXPECT_EQ(roles->getRoleById(3), b) << "getRoleById never returns an NPC";
    roles->delNpc(3);
    EXPECT_EQ(roles->getNpcById(3), nullptr);
    EXPECT_EQ(roles->getRoleById(3), b);
}
