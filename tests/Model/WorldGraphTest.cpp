// The world graph of 0x105C and the cross-map routes planned on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridText.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraWorld.h"
#include "Util/velmora_mem.h"
#include "support/WireBytes.h"

using support::WireBytes;

namespace {
// Encodes world graphs as message bytes, loads them into the world singleton and checks the
// decoded doors, the planned routes, their legs and the door windows. graphBody writes the bytes
// and load hands them over; createNewWorldPath then plans on the loaded graph, and chain and leg
// read the outcome. Graph and route live side by side in the singleton, so a graph must be loaded
// before planning, while a later load leaves the planned route standing. TearDown destroys the
// singleton so that no case inherits either.
struct Door {
    int x, y, to, toX, toY;
};
struct MapEntry {
    int id;
    std::vector<Door> doors;
};

// A body is a 16-bit map count, then per map 6 bytes (32-bit id, 16-bit door count) and 12 bytes
// per door. One map with one door thus takes 2 + 6 + 12 = 20 bytes. Maps keep the order of the
// vector, which the tie-breaking cases depend on.
std::string graphBody(const std::vector<MapEntry>& maps) {
    WireBytes w;
    w.u16(static_cast<int>(maps.size()));
    for (const MapEntry& m : maps) {
        w.i32(m.id).u16(static_cast<int>(m.doors.size()));
        for (const Door& d : m.doors) w.u16(d.x).u16(d.y).i32(d.to).u16(d.toX).u16(d.toY);
    }
    return w.str();
}

class WorldGraph : public ::testing::Test {
protected:
    void TearDown() override {
        if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();
    }
    static VelmoraWorld* world() { return VelmoraWorld::getInstance(); }
    static int load(const std::string& body) { return world()->loadWorldPath(body.data(), static_cast<long>(body.size())); }
    // Copies the ids out of the route, so the result stays valid when a later planning overwrites
    // it.
    static std::vector<int> chain() {
        const VelmoraWorldPathInfo& r = world()->getRoute();
        return std::vector<int>(r.mapIds, r.mapIds + r.count);
    }
    // An open map of 1000 x 1000 pixels with that id.
    static eng::RefPtr<VelmoraMap> openMap(int id) {
        // 100 cells of 10 pixels a side give the 1000 pixels. With no cell blocked, a leg can run
        // straight to its end and holds just the end point.
        std::vector<std::string> rows(100, std::string(100, '0'));
        eng::RefPtr<VelmoraMap> m = gridtest::mapOf(10, 10, rows);
        m->mapId = id;
        return m;
    }
    // The leg's points on the map from (x, y).
    static std::vector<std::pair<int, int>> leg(VelmoraMap* map, int x, int y) {
        // Starting at -1 makes a call that never writes the count come out as an empty leg, since
        // the loop below then does not run.
        int count = -1;
        velmoraPointSt* pts = nullptr;
        world()->getWorldPathOfCurMap(false, map, x, y, &count, &pts);
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < count; ++i) out.emplace_back(pts[i].x, pts[i].y);
        // A leg without points must not hand out an array either.
        if (count <= 0) {
            EXPECT_EQ(pts, nullptr);
        }
        // The caller owns the points, so they are freed here once they have been copied.
        VELMORA_FREE(pts);
        return out;
    }
};
} // namespace

TEST_F(WorldGraph, TheBodyDecodesIntoMapsAndDoors) {
    ASSERT_EQ(load(graphBody({{7, {{500, 300, 8, 40, 50}, {-2, 9, 9, -1, 32767}}}, {8, {}}})), 0);
    ASSERT_EQ(world()->getMapCount(), 2);
    const WorldPathMapSt* m = world()->getPathMapById(7);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->transCount, 2);
    EXPECT_EQ(m->trans[0].x, 500);
    EXPECT_EQ(m->trans[0].y, 300);
    EXPECT_EQ(m->trans[0].targetMapId, 8);
    EXPECT_EQ(m->trans[0].targetX, 40);
    EXPECT_EQ(m->trans[0].targetY, 50);
    EXPECT_EQ(m->trans[1].x, -2);
    // Coordinates are signed 16-bit values: -2 travels as 0xFFFE and comes back as -2, and 32767
    // is the largest that fits.
    EXPECT_EQ(m->trans[1].targetY, 32767);
    EXPECT_EQ(world()->getPathMapById(8)->trans, nullptr);
    EXPECT_EQ(world()->getPathMapById(9), nullptr);
    // getTrans looks a door up by the map it leads to and returns a pointer into the map's own
    // array, so the result lives no longer than the graph.
    EXPECT_EQ(VelmoraWorld::getTrans(m, 9), &m->trans[1]);
    EXPECT_EQ(VelmoraWorld::getTrans(m, 10), nullptr);
}

TEST_F(WorldGraph, ABodyThatRunsShortKeepsTheGraphAndTheRoute) {
    ASSERT_EQ(load(graphBody({{1, {{500, 300, 2, 0, 0}}}, {2, {{500, 300, 1, 0, 0}}}})), 0);
    // A graph and an active route are set up first, so that the failing loads below have something
    // to lose.
    world()->createNewWorldPath(1, 0, 0, 2, 10, 10);
    ASSERT_TRUE(world()->isRouteActive());
    // This body has 26 bytes: the count, 18 for map 5 with its door, 6 for map 6. Cutting 8 leaves
    // 18, two short of the door's end at 20; cutting 3 leaves 23, in the middle of map 6's header.
    const std::string good = graphBody({{5, {{1, 2, 6, 3, 4}}}, {6, {}}});
    struct Case {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"one byte of the count", std::string(1, '\0')},
        {"map count beyond the body", WireBytes().u16(30000).i32(1).u16(0).str()},
        {"door count beyond the body", WireBytes().u16(1).i32(1).u16(500).str()},
        {"the last door cut", good.substr(0, good.size() - 8)},
        {"the last map cut", good.substr(0, good.size() - 3)},
    };
    for (const Case& c : cases) {
        // A failed load must leave the old graph whole, so the new one may replace it only after
        // the entire body has been decoded.
        EXPECT_EQ(load(c.body), -1) << c.name;
        EXPECT_EQ(world()->getMapCount(), 2) << c.name;
        EXPECT_NE(world()->getPathMapById(1), nullptr) << c.name;
        EXPECT_TRUE(world()->isRouteActive()) << c.name;
        EXPECT_EQ(chain(), (std::vector<int>{1, 2})) << c.name;
    }
    // A whole body replaces the graph and leaves the route alone.
    ASSERT_EQ(load(good), 0);
    EXPECT_EQ(world()->getPathMapById(1), nullptr);
    // The route still names maps 1 and 2 although the graph no longer has them; a leg has to cope
    // with that.
    EXPECT_TRUE(world()->isRouteActive());
    // Counts below 1 hold nothing.
    ASSERT_EQ(load(WireBytes().u16(1).i32(3).u16(0xFFFF).str()), 0);
    // 0xFFFF reads as -1 in a signed 16-bit count. The load succeeds and the map simply has no
    // doors; the same count for the maps gives an empty graph.
    EXPECT_EQ(world()->getPathMapById(3)->transCount, 0);
    ASSERT_EQ(load(WireBytes().u16(0xFFFF).str()), 0);
    EXPECT_EQ(world()->getMapCount(), 0);
}

// The search starts at the destination and follows doors until it meets the source. In both tie
// cases map 4 lists its doors in the same order, 2 then 3, yet the chain changes with the order of
// maps 2 and 3 in the body, so the map order decides and not the door order.
TEST_F(WorldGraph, RoutesTakeTheFewestDoorsReadFromTheDestination) {
    struct Case {
        const char* name;
        std::vector<MapEntry> maps;
        int from, to;
        std::vector<int> chain;
        bool active;
    } cases[] = {
        {"a map to itself", {{1, {}}}, 1, 1, {1}, true},
        {"doors both ways", {{1, {{500, 300, 2, 0, 0}}}, {2, {{100, 100, 1, 0, 0}}}}, 1, 2, {1, 2}, true},
        {"no door back: unreachable", {{1, {{500, 300, 2, 0, 0}}}, {2, {}}}, 1, 2, {1}, false},
        {"two equal routes: the map first in the message",
         {{1, {}}, {2, {{0, 0, 1, 0, 0}}}, {3, {{0, 0, 1, 0, 0}}}, {4, {{0, 0, 2, 0, 0}, {0, 0, 3, 0, 0}}}}, 1, 4,
         {1, 2, 4}, true},
        {"the same, the other map first",
         {{1, {}}, {3, {{0, 0, 1, 0, 0}}}, {2, {{0, 0, 1, 0, 0}}}, {4, {{0, 0, 2, 0, 0}, {0, 0, 3, 0, 0}}}}, 1, 4,
         {1, 3, 4}, true},
        {"a shortcut wins over a long way",
         {{1, {}}, {2, {{0, 0, 1, 0, 0}}}, {3, {{0, 0, 2, 0, 0}}}, {4, {{0, 0, 3, 0, 0}, {0, 0, 1, 0, 0}}}}, 1, 4,
         {1, 4}, true},
        {"an unknown destination", {{1, {}}}, 1, 9, {}, false},
        {"an unknown source", {{1, {}}}, 9, 1, {}, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(load(graphBody(c.maps)), 0) << c.name;
        // The world is shared by all rows, so planning must also wipe the previous route: the row
        // with an unknown destination follows an active {1, 4} and expects an empty chain.
        world()->createNewWorldPath(c.from, 0, 0, c.to, 640, 480);
        EXPECT_EQ(chain(), c.chain) << c.name;
        EXPECT_EQ(world()->isRouteActive(), c.active) << c.name;
        if (c.active) {
            EXPECT_EQ(world()->getRoute().targetX, 640) << c.name;
            EXPECT_EQ(world()->getRoute().targetY, 480) << c.name;
        }
    }
}

TEST_F(WorldGraph, AChainOfAHundredMapsIsTheLongestRoute) {
    for (int n : {100, 101}) {
        std::vector<MapEntry> maps;
        // Map i has a door to map i - 1, so the search from map n reaches map 1 in n - 1 doors.
        for (int i = 1; i <= n; ++i) maps.push_back({i, i > 1 ? std::vector<Door>{{0, 0, i - 1, 0, 0}} : std::vector<Door>{}});
        ASSERT_EQ(load(graphBody(maps)), 0);
        world()->createNewWorldPath(1, 0, 0, n, 1, 1);
        EXPECT_EQ(world()->getRoute().count, 100) << n;
        // With 101 maps the ids no longer fit: the chain stops at 100 entries and the route is
        // inactive, so the count alone does not tell whether a route was found.
        EXPECT_EQ(world()->isRouteActive(), n == 100) << n;
    }
}

TEST_F(WorldGraph, EachLegLeadsBelowTheDoorToTheNextMapAndTheLastEndsTheRoute) {
    ASSERT_EQ(load(graphBody({{1, {{500, 300, 2, 50, 60}}}, {2, {{700, 200, 1, 0, 0}}}})), 0);
    eng::RefPtr<VelmoraMap> one = openMap(1), two = openMap(2), three = openMap(3);
    world()->createNewWorldPath(1, 0, 0, 2, 640, 480);
    // The leg ends at the door's x and 70 below its y: 300 + 70 = 370. On the destination map it
    // ends at the planned target instead.
    EXPECT_EQ(leg(one.get(), 100, 100), (std::vector<std::pair<int, int>>{{500, 370}})) << "70 below map 1's door to 2";
    EXPECT_TRUE(world()->isRouteActive());
    EXPECT_EQ(leg(two.get(), 100, 100), (std::vector<std::pair<int, int>>{{640, 480}}));
    EXPECT_FALSE(world()->isRouteActive()) << "the destination map ends the route";
    EXPECT_TRUE(leg(two.get(), 100, 100).empty());
    // A map that is not on the chain ends the route.
    world()->createNewWorldPath(1, 0, 0, 2, 640, 480);
    EXPECT_TRUE(leg(three.get(), 100, 100).empty());
    EXPECT_FALSE(world()->isRouteActive());
    // So does stopping it.
    world()->createNewWorldPath(1, 0, 0, 2, 640, 480);
    world()->stopWorldPath();
    EXPECT_TRUE(leg(one.get(), 100, 100).empty());
    EXPECT_EQ(chain(), (std::vector<int>{1, 2})) << "the ids stay until the next planning";
}

// Planning reads the doors from the destination towards the source, while walking needs the door
// the other way. The two can disagree, and that shows only when the leg is asked for.
TEST_F(WorldGraph, AMapWithoutTheDoorToTheNextMapGivesNoLegAndEndsTheRoute) {
    // Map 2 leads to map 1, so the chain is [1, 2]; but map 1 has no door to map 2.
    ASSERT_EQ(load(graphBody({{1, {{500, 300, 3, 0, 0}}}, {2, {{700, 200, 1, 0, 0}}}, {3, {}}})), 0);
    eng::RefPtr<VelmoraMap> one = openMap(1);
    world()->createNewWorldPath(1, 0, 0, 2, 640, 480);
    ASSERT_EQ(chain(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(world()->isRouteActive());
    EXPECT_TRUE(leg(one.get(), 100, 100).empty());
    EXPECT_FALSE(world()->isRouteActive());
    // A current map missing from the graph the same.
    world()->createNewWorldPath(1, 0, 0, 2, 640, 480);
    // Reloading without map 1 keeps the route active, so the failure comes from the lookup of the
    // current map.
    ASSERT_EQ(load(graphBody({{2, {{700, 200, 1, 0, 0}}}})), 0);
    EXPECT_TRUE(leg(one.get(), 100, 100).empty());
    EXPECT_FALSE(world()->isRouteActive());
}

// The window lies below the door at (500, 300): x may differ by at most 69, and y must be 31 to
// 113 greater. The door's own point is therefore outside, while the end of a leg, 70 below, is
// inside.
TEST_F(WorldGraph, TheDoorWindowOfATransport) {
    ASSERT_EQ(load(graphBody({{1, {{500, 300, 2, 40, 50}}}})), 0);
    struct Case {
        int x, y;
        int answer;
    } cases[] = {{431, 331, 0}, {569, 413, 0}, {500, 372, 0}, {430, 331, -1}, {570, 331, -1},
                 {500, 330, -1}, {500, 414, -1}, {500, 300, -1}};
    for (const Case& c : cases) {
        // The start values differ from the expected 2, 40 and 50, so an answer of 0 without
        // written outputs fails.
        int32_t map = -5;
        int16_t x = -5, y = -5;
        EXPECT_EQ(world()->getTargetMapFromTrans(1, c.x, c.y, &map, &x, &y), c.answer) << c.x << "," << c.y;
        if (c.answer == 0) {
            EXPECT_EQ(map, 2);
            EXPECT_EQ(x, 40);
            EXPECT_EQ(y, 50);
        }
    }
    // An unknown map answers 1, distinct from -1 for a point outside the window, and the null
    // outputs are not needed on that path.
    EXPECT_EQ(world()->getTargetMapFromTrans(9, 500, 372, nullptr, nullptr, nullptr), 1) << "a map the graph lacks";
}
