// Walking a path, the door, the talk at the end of a walk and the main role's loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Net/NetManager.h"
#include "Scene/GameSceneUILayer.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/AnimationRole.h"
#include "eng/Armature.h"
#include "eng/Scheduler.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/MapWorldFixture.h"
#include "support/SendFence.h"
#include "support/WireBytes.h"

using support::MapWorldTest;
using support::Request;
using support::WireBytes;

namespace {
// The frames the peer got with this code, bodies only (after length and code).
std::vector<std::string> bodiesOf(const LoopbackPeer& peer, uint16_t code) {
    // A frame is four bytes of length, two of code with the high byte first, then the body: 0x10
    // and 0x2F give 0x102F. The casts to uint8_t keep a byte of 0x80 or more from turning
    // negative, and frames too short to hold a code are skipped.
    std::vector<std::string> out;
    for (const std::string& f : peer.frames())
        if (f.size() >= 6 && ((uint8_t(f[4]) << 8) | uint8_t(f[5])) == code) out.push_back(f.substr(6));
    return out;
}

class RoleMovement : public MapWorldTest {
protected:
    void TearDown() override {
        // The connection is closed before the base class takes the map world down, and only when
        // openDoorMap() got as far as connecting.
        if (connected_) NetManager::g_close();
        MapWorldTest::TearDown();
    }
    // The map 9002 with its door animation at (1500, 780) and a connected server.
    void openDoorMap() {
        NetManager::g_connect("127.0.0.1", peer.port());
        // State 2 is the connected state. Waiting for it here means that the walks below do not
        // start on a connection still being set up.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
        connected_ = true;
        enterMap(9002, 9002);
        char door[] = "e_door";
        VelmoraMapEffect fx{1500, 780, door};
        scene->getMapLayer()->setMapEffect(1, &fx);
        // This line number comes back as the single byte 2 in the body of the map change request.
        GlobalData::setCurLine(2);
    }
    // Walks the role for the time and returns the 0x102F bodies sent so far.
    std::vector<std::string> walk(VelmoraRole* me, velmoraPointSt* p, int n, float seconds) {
        // The role takes over the path array, so callers pass a new one to each walk. The peer is
        // flushed before reading, and the result covers everything since the connection was made,
        // so callers compare it with the count they had before.
        me->move(n, p);
        eng::headless::advance(seconds);
        EXPECT_TRUE(support::flushToPeer(peer));
        return bodiesOf(peer, 0x102F);
    }
    LoopbackPeer peer;
    bool connected_ = false;

    // The array has to come from VELMORA_MALLOC because the role frees it when the walk ends. It
    // stays with the caller only when move() gets a count of 0 or less.
    static velmoraPointSt* path(std::initializer_list<velmoraPointSt> pts) {
        auto* p = static_cast<velmoraPointSt*>(VELMORA_MALLOC(static_cast<int>(pts.size() * sizeof(velmoraPointSt))));
        int i = 0;
        for (const velmoraPointSt& q : pts) p[i++] = q;
        return p;
    }
    // A role off stage walking one step of dt toward the point.
    static VelmoraRole* stepped(int x, int y, int tx, int ty, float dt) {
        // Calling moveLoop() directly gives exactly one step of a chosen length, without any
        // frames running.
        VelmoraRole* r = role(1, x, y);
        r->move(1, path({{tx, ty}}));
        r->moveLoop(dt);
        return r;
    }
};

} // namespace

TEST_F(RoleMovement, StepsAre220PixelsASecondAndNeverPassThePoint) {
    // A sixtieth of a second is 220 / 60 = 3.67 pixels, cut to 3. The cut is made on the step and
    // not on the result: going left from 100 gives 97, where cutting 96.33 would give 96. On the
    // diagonal 110 * 0.707 = 77.8 becomes 77, and the point (30, 40) is only 50 away, less than
    // the 110 of the step, so the role lands on it.
    struct Case {
        const char* name;
        int x, y, tx, ty;
        float dt;
        int ex, ey;
    } cases[] = {
        {"a frame is 3 pixels down", 100, 100, 100, 200, 1.0f / 60, 100, 103},
        {"a frame is 3 pixels left", 100, 100, 0, 100, 1.0f / 60, 97, 100},
        {"half a second is 110 pixels", 100, 100, 100, 300, 0.5f, 100, 210},
        {"it stops exactly on the point", 100, 100, 100, 150, 0.5f, 100, 150},
        {"diagonally the components are truncated", 0, 0, 100, 100, 0.5f, 77, 77},
        {"a diagonal stop on the point", 0, 0, 30, 40, 0.5f, 30, 40},
    };
    for (const Case& c : cases) {
        VelmoraRole* r = stepped(c.x, c.y, c.tx, c.ty, c.dt);
        EXPECT_EQ(r->getX(), c.ex) << c.name;
        EXPECT_EQ(r->getY(), c.ey) << c.name;
        // Map y grows downward, so a role standing lower gets a higher order and is drawn over
        // those behind it.
        EXPECT_EQ(r->getLocalZOrder(), c.ey) << c.name << ": the drawing order is the map y";
    }
}

TEST_F(RoleMovement, TheSlopeChoosesTheDirection) {
    // The eight directions are sectors of 45 degrees, with borders at the slopes tan 22.5 = 0.4142
    // and tan 67.5 = 2.4142. So (1000, 414) is still 2 and (1000, 415) is already 1, while 2414
    // stays 1 and 2415 becomes 0. The rows with an x of 0 cover the vertical, where no slope can
    // be divided out.
    struct Case {
        int tx, ty;
        int direction;
        const char* action;
    } cases[] = {
        {100, 10, 2, "run_2"},     {10, 100, 0, "run_8"},     {-100, -100, 5, "run_5"}, {100, 0, 2, "run_2"},
        {-100, 0, 6, "run_6"},     {0, 100, 0, "run_8"},      {0, -100, 4, "run_4"},    {100, 100, 1, "run_1"},
        {100, -100, 3, "run_3"},   {-100, 100, 7, "run_7"},   {10, -100, 4, "run_4"},   {-10, 100, 0, "run_8"},
        {1000, 2414, 1, "run_1"},  {1000, 2415, 0, "run_8"},  {1000, 414, 2, "run_2"},  {1000, 415, 1, "run_1"},
        {-1000, 414, 6, "run_6"},  {-1000, 415, 7, "run_7"},  {-1000, -415, 5, "run_5"}, {-1000, -414, 6, "run_6"},
    };
    for (const Case& c : cases) {
        VelmoraRole* r = stepped(0, 0, c.tx, c.ty, 1.0f / 60);
        EXPECT_EQ(r->direction, c.direction) << c.tx << "," << c.ty;
        EXPECT_EQ(r->getBodyNode()->getCurrentAction(), c.action) << c.tx << "," << c.ty;
    }
}

TEST_F(RoleMovement, AWalkSkipsItsOwnPointAndEndsStanding) {
    VelmoraRole* r = role(1, 50, 50);
    // The three points cover the three cases of a step: a point already reached, a leg of 3 pixels
    // done in one step, and a leg of 6 that needs two.
    r->move(3, path({{50, 50}, {50, 53}, {56, 53}}));
    r->moveLoop(1.0f / 60);
    EXPECT_EQ(r->getPathIndex(), 1) << "the first point is where the role stands";
    EXPECT_EQ(r->getY(), 50);
    // The skipped point used up a whole step, so the first movement comes only now.
    r->moveLoop(1.0f / 60);
    EXPECT_EQ(r->getY(), 53);
    EXPECT_EQ(r->getPathIndex(), 2);
    r->moveLoop(1.0f / 60);
    r->moveLoop(1.0f / 60);
    EXPECT_EQ(r->getX(), 56);
    EXPECT_EQ(r->getPathIndex(), 3);
    // The index now equals the count of points, yet the walk still counts as going on; it takes
    // one more step to notice the end, free the path and stand.
    EXPECT_TRUE(r->isMoving());
    r->moveLoop(1.0f / 60);
    EXPECT_FALSE(r->isMoving()) << "the path end frees the path";
    EXPECT_EQ(r->getBodyNode()->getCurrentAction(), "stand_2");
    EXPECT_EQ(r->getActionState(), 1);
}

TEST_F(RoleMovement, ACountOfZeroTakesNothingAndThePauseHoldsTheWalk) {
    VelmoraRole* r = role(1, 0, 0);
    r->move(1, path({{0, 90}}));
    r->moveLoop(1.0f / 60);
    velmoraPointSt* mine = path({{500, 500}});
    // Neither call may touch the running walk or keep the array. If one did, the free below would
    // release memory the role still uses.
    r->move(0, mine);
    r->move(-1, mine);
    EXPECT_EQ(r->getPathCount(), 1) << "the walk goes on";
    EXPECT_EQ(r->getPath()[0].y, 90);
    VELMORA_FREE(mine);  // still the caller's
    r->pauseMove();
    EXPECT_EQ(r->getBodyNode()->getCurrentAction(), "stand_8");
    r->moveLoop(1.0f / 60);
    EXPECT_EQ(r->getY(), 3) << "paused";
    // The path survives the pause: the walk goes on from y 3 to 6 and the running action is played
    // again.
    r->resumeMove();
    r->moveLoop(1.0f / 60);
    EXPECT_EQ(r->getY(), 6);
    EXPECT_EQ(r->getBodyNode()->getCurrentAction(), "run_8");
}

TEST_F(RoleMovement, OnlyTheMainRoleRunsTheFourLoops) {
    enterMap(9001, 9001);
    VelmoraRole* me = addMe(10, 400, 600);
    VelmoraRole* other = addPlayer(11, 420, 600);
    // The flag is cleared before initRoleInMap(), so the empty list of loops below shows that
    // setting up another player schedules none.
    other->isMainRole = 0;
    other->initRoleInMap();
    auto* sched = eng::Director::getInstance()->getScheduler();
    std::vector<std::string> loops = sched->selectorsOf(me);
    for (const char* key : {"heartBeatLoop", "uploadPositionLoop", "calcStepLoop", "randWalk"})
        EXPECT_NE(std::find(loops.begin(), loops.end(), key), loops.end()) << key;
    EXPECT_TRUE(sched->selectorsOf(other).empty());
    // Only the main role's steps move the camera: not an NPC numbered like it, nor a player.
    const int cx = scene->getScreenCenterX(), cy = scene->getScreenCenterY();
    ASSERT_EQ(cx, 480);
    // The centre is counted from the bottom of the 1200 high map, hence 1200 - 600. Its x is 480
    // although the role stands at 400, because the view may not reach past the left edge.
    ASSERT_EQ(cy, 1200 - 600);
    VelmoraNpcRole* twin = addNpc(10, 1000, 600);
    twin->move(1, path({{1000, 100}}));
    other->move(1, path({{700, 900}}));
    // Three seconds at 220 pixels a second cover both walks, 500 pixels for the NPC and about 410
    // for the player.
    eng::headless::advance(3.0f);
    ASSERT_EQ(twin->getY(), 100);
    ASSERT_GT(other->getY(), 600);
    EXPECT_EQ(scene->getScreenCenterX(), cx);
    EXPECT_EQ(scene->getScreenCenterY(), cy);
    // Nor does the status display fade for them; it does for the main role near the top.
    eng::Node* info = scene->getUILayer()->getChildByTag(GameSceneUILayer::kInfoFrameTag);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    me->move(1, path({{400, 200}}));
    eng::headless::advance(3.0f);
    ASSERT_EQ(me->getY(), 200);
    EXPECT_FALSE(info->isVisible()) << "the top group faded away from the role";
    me->move(1, path({{1300, 550}}));
    eng::headless::advance(1.0f);
    // The view of 960 by 540 has to stay on the map of 1600 by 1200, so its centre is held within
    // 480 to 1120 and 270 to 930. At y 200 the centre would be 1000 and is held at 930.
    EXPECT_EQ(scene->getScreenCenterX(), std::min(1600 - 480, std::max(me->getX(), 480)));
    EXPECT_EQ(scene->getScreenCenterY(), std::min(1200 - 270, std::max(1200 - me->getY(), 270)));
    EXPECT_NE(scene->getScreenCenterX(), cx);
}

TEST_F(RoleMovement, UploadsAndStepReportsFollowTheRolesMoves) {
    enterMap(9001, 9001);
    GlobalData::setCurLine(3);
    VelmoraRole* me = addMe(10, 400, 600);
    eng::headless::advance(1.9f);
    EXPECT_TRUE(only("0x1101").empty()) << "the first upload comes at 2 s";
    eng::headless::advance(0.2f);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Request{"0x1101", {10, 400, 600}})) << "the first upload: the point is new";
    // Two more seconds bring the next upload tick, which finds the role at the point it already
    // sent and stays silent.
    eng::headless::advance(2.0f);
    EXPECT_EQ(requests.size(), 1u) << "no move, no upload";
    requests.clear();
    // The first tick counted the start point; eighteen more moves send nothing.
    for (int i = 1; i <= 18; ++i) {
        // Moving and ticking by hand makes each tick see exactly one new point, with no frames
        // adding ticks of their own.
        me->updatePosition(400 + i, 600);
        me->calcStepLoop(0.5f);
    }
    me->calcStepLoop(0.5f);  // no move: not counted
    EXPECT_EQ(me->getStepCount(), 19);
    EXPECT_TRUE(requests.empty());
    // The twentieth new point sends the report with map, line and role id, and the counter starts
    // again from 0.
    me->updatePosition(500, 600);
    me->calcStepLoop(0.5f);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (Request{"0x110D", {9001, 3, 10}}));
    EXPECT_EQ(me->getStepCount(), 0);
    requests.clear();
    // A follower of a team leader sends neither, and its counter still goes back to 0.
    me->stateFlags |= 2;
    // Twenty-five new points pass the limit of twenty once, so the counter goes back to 0 and ends
    // at 5 even though nothing is sent.
    for (int i = 0; i < 25; ++i) {
        me->updatePosition(600 + i, 600);
        me->calcStepLoop(0.5f);
        me->uploadPositionLoop(2.0f);
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(me->getStepCount(), 5);
}

TEST_F(RoleMovement, TheStepCountTicksEveryHalfSecond) {
    enterMap(9001, 9001);
    GlobalData::setCurLine(3);
    VelmoraRole* me = addMe(10, 400, 600);
    // Walking all the time, every tick sees a new point: the twentieth, at 10 s, reports.
    me->move(3, path({{1400, 600}, {400, 600}, {1400, 600}}));
    eng::headless::advance(9.8f);
    ASSERT_TRUE(me->isMoving());
    EXPECT_TRUE(only("0x110D").empty()) << "nineteen ticks";
    eng::headless::advance(0.4f);
    EXPECT_EQ(only("0x110D"), (std::vector<Request>{{"0x110D", {9001, 3, 10}}}));
}

TEST_F(RoleMovement, TheRandomWalkRoamsAndStopsForAFollower) {
    enterMap(9001, 9001);
    // Around (400, 300) the map has only buildings, all reachable: every roaming target is.
    VelmoraRole* me = addMe(10, 400, 300);
    // The graph bytes are a count of maps, then for each its id and its count of transports. This
    // one knows map 9001 with no transports.
    const std::string graph = WireBytes().u16(1).i32(9001).u16(0).str();
    ASSERT_EQ(loadGraph(graph), 0);
    // A route is made active first so that the test can see the roaming tick end it.
    VelmoraWorld::getInstance()->createNewWorldPath(9001, 0, 0, 9001, 800, 800);
    ASSERT_TRUE(VelmoraWorld::getInstance()->isRouteActive());
    me->autoWalk();
    me->autoWalk();  // asked twice: still one icon
    auto* icon = dynamic_cast<eng::Armature*>(me->getChildByTag(1001));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getArmatureName(), "yuguai");
    EXPECT_EQ(icon->getLocalZOrder(), 100);
    EXPECT_EQ(icon->getPosition(), eng::Vec2(-150, me->getBodyNode()->getHeight() + 80));
    EXPECT_EQ(icon->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_TRUE(icon->getAnimation()->isLooping());
    EXPECT_FLOAT_EQ(icon->getAnimation()->getSpeedScale(), 0.5f);
    EXPECT_FALSE(me->isMoving());
    // autoWalk() itself starts no walk, as the check above shows; the first target is chosen at
    // the next roaming tick, within a second.
    eng::headless::advance(1.05f);
    EXPECT_TRUE(me->isMoving()) << "the roaming tick comes every second";
    EXPECT_FALSE(VelmoraWorld::getInstance()->isRouteActive());
    VelmoraWorld::getInstance()->createNewWorldPath(9001, 0, 0, 9001, 800, 800);
    ASSERT_TRUE(VelmoraWorld::getInstance()->isRouteActive());
    me->randWalk(1.0f);
    EXPECT_FALSE(VelmoraWorld::getInstance()->isRouteActive()) << "roaming ends the route";
    ASSERT_TRUE(me->isMoving());
    const velmoraPointSt end = me->getPath()[me->getPathCount() - 1];
    // The target lies in the visible box around the role, x in [0, 960] and y in [30, 570],
    // or at the nearest walkable cell of a building it fell into.
    EXPECT_GE(end.x, 0);
    EXPECT_LE(end.x, 960 + 120);
    EXPECT_GE(end.y, 30 - 120);
    EXPECT_LE(end.y, 570 + 120);
    me->stateFlags |= 2;
    // Roaming is given up at the roaming tick that sees the follower flag, and the icon goes with
    // it.
    me->randWalk(1.0f);
    EXPECT_FALSE(me->isAutoWalking());
    EXPECT_EQ(me->getChildByTag(1001), nullptr);
}

TEST_F(RoleMovement, AScriptWalkEndsTalkingToTheNpcTurnedTowardTheRole) {
    enterMap(9001, 9001);
    VelmoraRole* me = addMe(10, 400, 600);
    VelmoraNpcRole* npc = addNpc(33, 560, 600, "elder");
    me->setTracking(true);
    me->setTracking(true);  // asked twice: still one icon
    auto* icon = dynamic_cast<eng::Armature*>(me->getChildByTag(1000));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getArmatureName(), "findroad");
    EXPECT_EQ(icon->getPosition(), eng::Vec2(-30, me->getBodyNode()->getHeight()));
    EXPECT_EQ(icon->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_EQ(icon->getLocalZOrder(), 100);
    // The id is set before the walk starts, and the talk request goes out when the path ends,
    // naming the role first and the NPC second.
    me->setTrackingRoleId(33);
    me->move(1, path({{600, 600}}));
    eng::headless::advance(1.5f);
    EXPECT_FALSE(me->isMoving());
    EXPECT_EQ(only("0x1301"), (std::vector<Request>{{"0x1301", {10, 33}}}));
    // The role stops at x 600 and the NPC stands at 560, so it turns to the right, direction 2,
    // which is drawn with the one standing action NPCs have.
    EXPECT_EQ(npc->direction, 2) << "the role stands right of the NPC";
    EXPECT_EQ(npc->getBodyNode()->getCurrentAction(), "stand_1");
    // Tracking is a static member, shared by all roles, so the end of this walk clears it for the
    // class and not for one object.
    EXPECT_FALSE(VelmoraRole::tracking);
    EXPECT_EQ(me->getChildByTag(1000), nullptr);
    EXPECT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    // An NPC that is not there: the role only stands, tracking stays.
    requests.clear();
    me->setTracking(true);
    me->setTrackingRoleId(99);
    me->move(1, path({{500, 600}}));
    eng::headless::advance(1.5f);
    EXPECT_TRUE(only("0x1301").empty());
    EXPECT_TRUE(VelmoraRole::tracking);
    // A walk started with an NPC id of 0 talks to nobody, not even an NPC numbered 0, and
    // keeps its icon.
    addNpc(0, 460, 600, "zero");
    me->setTrackingRoleId(0);
    me->move(1, path({{470, 600}}));
    eng::headless::advance(1.0f);
    EXPECT_FALSE(me->isMoving());
    EXPECT_TRUE(only("0x1301").empty());
    EXPECT_TRUE(VelmoraRole::tracking);
    EXPECT_NE(me->getChildByTag(1000), nullptr);
}

namespace {
// The same kind of array as the fixture's path(), likewise handed over to the role that walks it.
velmoraPointSt* pts(std::initializer_list<velmoraPointSt> l) {
    auto* p = static_cast<velmoraPointSt*>(VELMORA_MALLOC(static_cast<int>(l.size() * sizeof(velmoraPointSt))));
    int i = 0;
    for (const velmoraPointSt& q : l) p[i++] = q;
    return p;
}
} // namespace

TEST_F(RoleMovement, ADoorIsTakenOncePerEntry) {
    openDoorMap();
    // After the map's count of transports each entry holds the place of the door, the target map
    // and the place of arrival: here the door at (1500, 780) leads to (300, 350) on 9001.
    ASSERT_EQ(loadGraph(WireBytes().u16(1).i32(9002).u16(1).u16(1500).u16(780).i32(9001).u16(300).u16(350).str()), 0);
    VelmoraRole* me = addMe(10, 1500, 1000);
    // Walking up into the window (y below 894) sends the map change once and stops.
    std::vector<std::string> sent = walk(me, pts({{1500, 700}}), 1, 1.5f);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(me->isMoving());
    // The exact y depends on the steps, so it is read from the role. In steps of 3 from 1000 the
    // first value below 894 is 892.
    const int y = me->getY();
    EXPECT_GT(y, 780 + 30);
    EXPECT_LT(y, 780 + 114);
    EXPECT_EQ(sent[0], WireBytes().u16(0).i32(10).i32(9002).u8(2).u16(1500).u16(y).str());
    EXPECT_EQ(requests.front(), (Request{"0x1101", {10, 1500, y}})) << "the position goes first";
    // Refused by the server: a walk inside the window does not take the door again...
    sent = walk(me, pts({{1540, y}}), 1, 0.5f);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(me->getX(), 1540);
    // ...until the role has left the window and comes back.
    sent = walk(me, pts({{1540, 1000}, {1540, 700}}), 2, 2.0f);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(RoleMovement, OnlyANoTransportAnswerSuppressesTheMapChange) {
    openDoorMap();
    struct Case {
        const char* name;
        std::string graph;
        // A map the graph does not know still sends the request; it is held back when the graph
        // knows the map but has no transport near the door. The three flags after this one hold it
        // back whatever the graph says.
        bool sends;
        bool autoWalk, follower, notMain;
    } cases[] = {
        {"a door of the graph", WireBytes().u16(1).i32(9002).u16(1).u16(1500).u16(780).i32(9001).u16(1).u16(1).str(),
         true, false, false, false},
        {"the graph does not know the map", WireBytes().u16(1).i32(4).u16(0).str(), true, false, false, false},
        {"the map has no transport there", WireBytes().u16(1).i32(9002).u16(1).u16(300).u16(300).i32(9001).u16(1).u16(1).str(),
         false, false, false, false},
        {"roaming takes no door", WireBytes().u16(1).i32(4).u16(0).str(), false, true, false, false},
        {"a follower takes no door", WireBytes().u16(1).i32(4).u16(0).str(), false, false, true, false},
        {"another player takes no door", WireBytes().u16(1).i32(4).u16(0).str(), false, false, false, true},
    };
    // The peer keeps the frames of the earlier rows, so each row counts just what came on top of
    // them.
    size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(loadGraph(c.graph), 0);
        VelmoraRole* me = addMe(10, 1500, 1000);
        VelmoraRole* walker = me;
        if (c.notMain) walker = addPlayer(12, 1500, 1000);
        if (c.follower) me->stateFlags |= 2;
        if (c.autoWalk) me->autoWalk();
        std::vector<std::string> sent = walk(walker, pts({{1500, 700}}), 1, 2.0f);
        EXPECT_EQ(sent.size() - before, c.sends ? 1u : 0u);
        // A role that took the door stands still inside the window, short of y 700. One that did
        // not has either arrived at 700 or is still moving, as a roaming role may be on its way to
        // another target.
        EXPECT_EQ(walker->isMoving() || walker->getY() == 700, !c.sends) << "without the map change it walks on";
        before = sent.size();
    }
}

TEST_F(RoleMovement, TheHeartbeatGoesOutEveryTenSeconds) {
    openDoorMap();
    addMe(10, 1500, 1000);
    // Nine seconds stay short of the first beat and the tenth brings it, so one beat is expected
    // and not one at the start as well.
    eng::headless::advance(9.0f);
    ASSERT_TRUE(support::flushToPeer(peer));
    EXPECT_TRUE(bodiesOf(peer, 0x1009).empty());
    eng::headless::advance(1.0f);
    ASSERT_TRUE(support::flushToPeer(peer));
    std::vector<std::string> beats = bodiesOf(peer, 0x1009);
    ASSERT_EQ(beats.size(), 1u);
    // The body carries the role id, a zero and the server version known to the client.
    EXPECT_EQ(beats[0], WireBytes().i32(10).u16(0).i32(GlobalData::getServerVersion()).str());
}
