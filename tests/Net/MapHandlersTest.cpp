// Other roles and NPCs on the map as the dispatcher applies the map-presence messages:
// roles appear, walk (team followers keep their distance), get their names and leave.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "MapBattleFixture.h"
#include "Model/VelmoraNpcRole.h"
#include "Net/velmora_map.h"

using mapfixture::FakePaths;
using mapfixture::kLine;
using mapfixture::kMapId;
using mapfixture::kMeId;
using mapfixture::parse;
using support::WireBytes;

namespace {
// One entry of a 0x1102 body, with its fields in the order the handler reads them. teamStep is the
// place behind a team leader: with 0 the role walks the whole path, with 2 it stops 160 px short.
std::string move(int id, int state, int teamStep, int x, int y, const std::string& look = "m01") {
    return WireBytes().i32(id).str16(look).str16("wing").u8(9).u8(8).u8(7).i32(state).u8(teamStep).i32(x).i32(y);
}
// The header names the map and line the entries belong to. The count is one byte, so a body holds
// at most 255 entries.
std::string moves(const std::vector<std::string>& entries) {
    WireBytes w;
    w.i32(kMapId).u8(kLine).u8(static_cast<int>(entries.size()));
    for (auto& e : entries) w.raw(e);
    return w;
}
// One new-role entry of 0x110C. Unlike a 0x1102 entry it carries the name and a second string, so
// a role added from it has its name at once.
std::string areaRole(int id, const std::string& name, int state = 0) {
    return WireBytes().i32(id).i32(10).i32(20).str16("m01").str16("").u8(1).u8(2).u8(3).i32(state).str32(name).str32("t");
}
// One new-NPC entry of 0x110C. Its position is 16-bit, where a role's is 32-bit. The facing byte
// is not stored as it is: 1 becomes direction 6 and 0 becomes direction 2.
std::string areaNpc(int id, int facing, const std::string& name = "npc") {
    return WireBytes().i32(id).u8(0).u8(1).u16(40).u16(50).str16("n01").u8(facing).str32(name);
}
// Body of 0x110C: five lists in a fixed order, each behind a one-byte count. A list left empty
// still writes its zero count, so a test fills in only the lists it needs and the rest stays
// readable.
struct Area {
    std::vector<int> gone;
    std::vector<std::string> roles;
    std::vector<std::pair<int, uint32_t>> states;
    std::vector<int> goneNpcs;
    std::vector<std::string> npcs;
    std::string body() const {
        WireBytes w;
        w.i32(kMapId).u8(kLine).u8(static_cast<int>(gone.size()));
        for (int id : gone) w.i32(id);
        w.u8(static_cast<int>(roles.size()));
        for (auto& r : roles) w.raw(r);
        w.u8(static_cast<int>(states.size()));
        // The unsigned state is widened to 64 bits first, so a value with the top bit set is
        // passed on as a positive number.
        for (auto& [id, st] : states) w.i32(id).i32(static_cast<int64_t>(st));
        w.u8(static_cast<int>(goneNpcs.size()));
        for (int id : goneNpcs) w.i32(id);
        w.u8(static_cast<int>(npcs.size()));
        for (auto& n : npcs) w.raw(n);
        return w;
    }
};
// Copies the path out through a pointer pair, so a role with a path count of 0 gives an empty
// vector.
std::vector<velmoraPointSt> pathOf(const VelmoraRole* r) {
    return {r->getPath(), r->getPath() + r->getPathCount()};
}
// Sizes are compared first, which keeps the index into b in range.
bool samePoints(const std::vector<velmoraPointSt>& a, const std::vector<velmoraPointSt>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}
std::string show(const std::vector<velmoraPointSt>& p) {
    std::string s;
    for (auto& q : p) s += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ")";
    return s;
}

} // namespace

// Team followers: the path ends 80 px per place behind the leader, measured along the path.
TEST(MapBattleHandlersShortening, PathEndsBehindTheLeaderAlongThePath) {
    // The distance to cut is 80 * k, taken off from the end backwards, with the leg from the role
    // to the first point included. In the first case 160 uses up the last leg of 100, and the
    // other 60 comes off the leg before it: 200 - 60 = 140. A path of exactly that distance is
    // kept and ends on the role; a shorter one, such as 150 against 160, is dropped. In the
    // diagonal case the leg is about 98.99 long, so 18.99 remains, or 13.43 per axis, which gives
    // -13.
    struct Case {
        const char* name;
        int k;
        velmoraPointSt from;
        std::vector<velmoraPointSt> path, expected;  // empty expected: dropped
    } cases[] = {
        {"300 px path, place 2: ends 160 before", 2, {0, 0}, {{100, 0}, {200, 0}, {300, 0}}, {{100, 0}, {140, 0}}},
        {"straight 150 px, place 2: no move", 2, {0, 0}, {{150, 0}}, {}},
        {"p0 to p1 100 px, place 1: 80 before p1", 1, {0, 0}, {{50, 0}, {150, 0}}, {{50, 0}, {70, 0}}},
        {"end exactly the distance away from the role", 1, {0, 0}, {{80, 0}}, {{0, 0}}},
        {"a segment exactly the distance long", 1, {0, 0}, {{100, 0}, {180, 0}}, {{100, 0}, {100, 0}}},
        {"only the role's own leg is long enough", 1, {0, 0}, {{200, 0}, {230, 0}}, {{150, 0}}},
        {"zero-length segments are passed over", 1, {0, 0}, {{0, 100}, {0, 200}, {0, 200}}, {{0, 100}, {0, 120}}},
        {"leftward", 1, {400, 0}, {{300, 0}, {200, 0}}, {{300, 0}, {280, 0}}},
        {"upward", 1, {0, 400}, {{0, 300}, {0, 200}}, {{0, 300}, {0, 280}}},
        {"diagonal truncates toward zero", 1, {0, 0}, {{0, 0}, {-70, -70}}, {{0, 0}, {-13, -13}}},
        {"place 127 on a short path", 127, {0, 0}, {{1000, 0}, {2000, 0}}, {}},
        {"coordinates near the 32-bit ends", 1, {INT_MIN + 10, INT_MIN + 10},
         {{INT_MAX - 10, INT_MIN + 10}, {INT_MAX - 10, INT_MAX - 10}},
         {{INT_MAX - 10, INT_MIN + 10}, {INT_MAX - 10, INT_MAX - 90}}},
        {"a far role before a near path", 1, {INT_MIN, INT_MAX}, {{INT_MAX, INT_MIN}}, {{INT_MAX - 56, INT_MIN + 56}}},
    };
    for (auto& c : cases) {
        std::vector<velmoraPointSt> p = c.path;
        // The path is shortened in place and the new point count returned, so the call gets a copy
        // and the table stays as written. The distance is 64-bit, and legs near the 32-bit ends
        // are longer than an int can hold.
        int n = velmora_shortenPath(c.from.x, c.from.y, static_cast<int>(p.size()), p.data(), int64_t{80} * c.k);
        if (c.expected.empty()) {
            // For a dropped path only the count matters; what is left in the points is not
            // checked.
            EXPECT_EQ(n, 0) << c.name;
            continue;
        }
        // Points past the returned count are leftovers and must go before the comparison.
        p.resize(static_cast<size_t>(n));
        EXPECT_TRUE(samePoints(p, c.expected)) << c.name << ": " << show(p);
    }
}

// No answer to the name question is sent here, so role 7 is still nameless at its second sighting.
// That shows it is being known, not having a name, that stops a second question.
TEST_F(MapBattleHandlersOnline, AnUnknownRoleIsAddedNamelessAskedAboutOnceAndWalksNextTime) {
    parse(0x1102, moves({move(7, 0x40, 0, 300, 400, "m09")}));
    VelmoraRole* seven = roles()->getRoleById(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->roleName, nullptr);
    EXPECT_EQ(seven->chenhao, nullptr);
    EXPECT_STREQ(seven->lookType, "m09");
    EXPECT_STREQ(seven->boundAniType, "wing");
    EXPECT_EQ(seven->getX(), 300);
    EXPECT_EQ(seven->getY(), 400);
    EXPECT_EQ(seven->stateFlags, 0x40u);
    EXPECT_EQ(FakePaths::calls, 0) << "a new role stands where it is reported";

    FakePaths::next = {{310, 400}, {320, 410}};
    parse(0x1102, moves({move(7, 0x41, 0, 320, 410)}));
    EXPECT_TRUE(samePoints(pathOf(seven), FakePaths::next)) << show(pathOf(seven));
    EXPECT_EQ(seven->stateFlags, 0x41u);

    // framesAfter returns once one frame is in; the settling wait after it gives an unwanted
    // second frame time to arrive.
    auto frames = framesAfter(0, 1);
    EXPECT_EQ(framesSettled(), 1u) << "one question, for the first sighting only";
    ASSERT_FALSE(frames.empty());
    // The leading 15 counts the bytes after itself: 2 for the code, 4 for the map, 1 for the line
    // and 4 for each of the two role ids.
    EXPECT_TRUE(frames[0] == WireBytes().i32(15).u16(0x1103).i32(kMapId).u8(kLine).i32(kMeId).i32(7).str());
}

// Role 8 is reported where it stands, so the single path search counted at the end belongs to the
// main role.
TEST_F(MapBattleHandlers, KnownRolesWalkUnlessAlreadyThereTheMainRoleKeepsItsState) {
    VelmoraRole* there = player(8, 100, 100);
    me->stateFlags = 0x10;
    FakePaths::next = {{505, 500}, {510, 500}};
    parse(0x1102, moves({move(8, 0x2, 0, 100, 100), move(kMeId, 0x2, 0, 510, 500)}));
    EXPECT_FALSE(there->isMoving()) << "a role at its point stays";
    EXPECT_EQ(there->stateFlags, 0x2u);
    EXPECT_TRUE(samePoints(pathOf(me), FakePaths::next)) << "the main role walks";
    EXPECT_EQ(me->stateFlags, 0x10u) << "but keeps its state word";
    EXPECT_EQ(FakePaths::calls, 1);
}

// Place 2 means 160 px: the 300 px path ends at 140, while the 150 px path is too short and leaves
// the role standing. The last role has place 0, so there it is the empty search result that
// prevents the walk.
TEST_F(MapBattleHandlers, FollowersStopShortAndAPathTooShortIsDropped) {
    VelmoraRole* follower = player(8, 0, 0);
    FakePaths::next = {{100, 0}, {200, 0}, {300, 0}};
    parse(0x1102, moves({move(8, 0x2, 2, 300, 0)}));
    EXPECT_TRUE(samePoints(pathOf(follower), {{100, 0}, {140, 0}})) << show(pathOf(follower));

    VelmoraRole* near = player(9, 0, 0);
    FakePaths::next = {{150, 0}};
    parse(0x1102, moves({move(9, 0x2, 2, 150, 0)}));
    EXPECT_FALSE(near->isMoving());

    VelmoraRole* lost = player(10, 0, 0);
    FakePaths::next = {};
    parse(0x1102, moves({move(10, 0, 0, 150, 0)}));
    EXPECT_FALSE(lost->isMoving()) << "no path, no walk";
}

TEST_F(MapBattleHandlers, MovesNeedTheMainRoleAndTheMapShown) {
    player(8, 0, 0);
    FakePaths::next = {{10, 0}};
    // Role 8 is known and away from the target, so accepting the wrong map would show as a path
    // search. Role 9 is unknown, so accepting the wrong line would show as an added role.
    parse(0x1102, WireBytes().i32(kMapId + 1).u8(kLine).u8(1).raw(move(8, 0, 0, 10, 0)));
    parse(0x1102, WireBytes().i32(kMapId).u8(kLine + 1).u8(1).raw(move(9, 0, 0, 10, 0)));
    EXPECT_EQ(FakePaths::calls, 0);
    EXPECT_EQ(roles()->getRoleById(9), nullptr);
    // The scene still holds the role layer, so roles() stays usable. TearDown frees the main role
    // again, so freeMainRole has to accept a second call.
    GlobalData::freeMainRole();
    parse(0x1102, moves({move(9, 0, 0, 10, 0)}));
    EXPECT_EQ(roles()->getRoleById(9), nullptr);
}

TEST_F(MapBattleHandlers, DetailsNameAKnownRoleAndNeverTheMainRole) {
    VelmoraRole* other = player(8, 0, 0);
    parse(0x1104, WireBytes().i32(8).i32(0x22).str32("eight").str32("hero"));
    ASSERT_NE(other->roleName, nullptr);
    // The name is compared through its stored length, so the test does not depend on a terminator.
    EXPECT_EQ(std::string(other->roleName, static_cast<size_t>(other->roleNameLen)), "eight");
    EXPECT_EQ(std::string(other->chenhao, static_cast<size_t>(other->chenhaoLen)), "hero");
    EXPECT_EQ(other->stateFlags, 0x22u);
    EXPECT_NE(other->getChildByTag(VelmoraRole::kNameLabelTag), nullptr);

    me->stateFlags = 5;
    parse(0x1104, WireBytes().i32(kMeId).i32(0x22).str32("me").str32("title"));
    EXPECT_EQ(me->roleName, nullptr);
    EXPECT_EQ(me->stateFlags, 5u);
    parse(0x1104, WireBytes().i32(99).i32(0x22).str32("ghost").str32("none"));  // not on the map: freed
    parse(0x1104, WireBytes().i32(8).i32(0x33).str32("cut"));                  // cut short: nothing changes
    EXPECT_EQ(other->stateFlags, 0x22u);
}

TEST_F(MapBattleHandlers, AreaUpdateRemovesBeforeItAddsAndNeverTheMainRole) {
    player(8, 0, 0);
    VelmoraRole* stays = player(9, 0, 0);
    auto* known = new VelmoraNpcRole;
    known->roleId = 70;
    // Neither facing byte used below gives direction 4, so overwriting the known NPC would show.
    known->direction = 4;
    roles()->addNpc(known);

    Area a;
    // Role 8 is both gone and new, so it survives only if removals run first. Role 11 arrives with
    // state 0 and gets 0x2 from the state list, so that list has to run after the additions. Role
    // 12 is on no list of roles, and its state entry must not stop the NPC lists behind it from
    // being read.
    a.gone = {8, kMeId};
    a.roles = {areaRole(8, "back"), areaRole(9, "ignored", 0x7), areaRole(11, "new")};
    a.states = {{11, 0x2}, {12, 0x9}};
    a.npcs = {areaNpc(70, 1, "again"), areaNpc(71, 1), areaNpc(72, 0)};
    parse(0x110C, a.body());

    EXPECT_EQ(roles()->getRoleById(kMeId), me) << "the main role never leaves";
    VelmoraRole* back = roles()->getRoleById(8);
    ASSERT_NE(back, nullptr) << "left and came back in one update";
    EXPECT_EQ(std::string(back->roleName, 4), "back");
    EXPECT_EQ(stays->stateFlags, 0x7u) << "a known role takes the new state";
    EXPECT_EQ(stays->roleName, nullptr) << "and nothing else of the entry";
    ASSERT_NE(roles()->getRoleById(11), nullptr);
    EXPECT_EQ(roles()->getRoleById(11)->stateFlags, 0x2u) << "states apply after the new roles";
    EXPECT_EQ(roles()->getNpcById(70), known);
    EXPECT_EQ(known->direction, 4) << "a known NPC is left as it is";
    EXPECT_EQ(known->roleName, nullptr);
    ASSERT_NE(roles()->getNpcById(71), nullptr);
    EXPECT_EQ(roles()->getNpcById(71)->direction, 6);
    EXPECT_EQ(roles()->getNpcById(72)->direction, 2);
    EXPECT_EQ(roles()->getNpcById(72)->getX(), 40);
    EXPECT_EQ(roles()->getNpcById(72)->taskState, 1);

    // A second update with only departures: NPC 72 is not named in it and has to stay.
    Area leave;
    leave.goneNpcs = {70, 71};
    parse(0x110C, leave.body());
    EXPECT_EQ(roles()->getNpcById(70), nullptr);
    EXPECT_EQ(roles()->getNpcById(71), nullptr);
    EXPECT_NE(roles()->getNpcById(72), nullptr);
}
