// Map presence on the wire: the position and step uploads, and the decoding of the other
// roles' moves, one role's details and the area updates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MapBattleFixture.h"
#include "Net/velmora_map.h"

using mapfixture::kLine;
using mapfixture::kMapId;
using support::WireBytes;

namespace {
// One mover's entry. The colour bytes are fixed at 9, 8 and 7, all different, so a decoder that
// swaps them is caught. With both looks empty the entry is 24 bytes: 4 + 2 + 2 + 3 + 4 + 1 + 4 +
// 4.
std::string moveEntry(int id, const std::string& look, const std::string& overlay, int state, int teamStep, int x,
                      int y) {
    return WireBytes().i32(id).str16(look).str16(overlay).u8(9).u8(8).u8(7).i32(state).u8(teamStep).i32(x).i32(y);
}
// The count is written as given and is not derived from the entries, so a test can claim more
// entries than the body holds.
std::string moves(int map, int line, int count, const std::string& entries) {
    return WireBytes().i32(map).u8(line).u8(count).raw(entries);
}
std::string areaRole(int id, const std::string& name) {
    return WireBytes().i32(id).i32(10).i32(20).str16("m01").str16("").u8(1).u8(2).u8(3).i32(4).str32(name).str32("t");
}
// Task state and facing take one byte, x and y two. Negative coordinates are therefore passed in
// their 16-bit form: 0xFFF6 stands for -10.
std::string areaNpc(int id, int task, int x, int y, int facing) {
    return WireBytes().i32(id).u8(0).u8(task).u16(x).u16(y).str16("npc").u8(facing).str32("name");
}
// 0x110C from its five lists, each given as count and entries.
std::string area(int map, int line, int gone, const std::string& goneIds, int added, const std::string& roles,
                 int states, const std::string& stateList, int goneNpcs, const std::string& goneNpcIds, int newNpcs,
                 const std::string& npcs) {
    // Roles that left come first, then new roles, changed states, NPCs that left and new NPCs. The
    // counts are independent of the lists behind them, so they can be made to disagree.
    return WireBytes()
        .i32(map).u8(line).u8(gone).raw(goneIds)
        .u8(added).raw(roles)
        .u8(states).raw(stateList)
        .u8(goneNpcs).raw(goneNpcIds)
        .u8(newNpcs).raw(npcs);
}

// Decoding needs a loaded map but no connection. The place the fixture loads is kMapId on kLine,
// which bodies must name to be accepted.
class MapPresence : public mapfixture::OnMap {};
class MapPresenceOnline : public mapfixture::OnMapOnline {};
} // namespace

// The position upload and the question take map and line from the current scene and return -1
// without them. The step report carries neither, so it goes out regardless.
TEST_F(MapPresenceOnline, PositionAndQuestionNeedALoadedMapTheStepReportDoesNot) {
    // Dropping the test's own reference is not enough: the pool must be drained too before
    // curGameScene becomes null.
    scene.reset();
    eng::AutoreleasePool::instance().drain();  // the scene and its map go
    ASSERT_EQ(GameScene::curGameScene, nullptr);
    EXPECT_EQ(velmora_send_2_1(77, 1, 2), -1);
    EXPECT_EQ(velmora_send_2_3(1, 9), -1);

    eng::RefPtr<GameScene> bare = GameScene::create();  // a scene whose map is not loaded yet
    EXPECT_EQ(velmora_send_2_1(77, 1, 2), -1);
    EXPECT_EQ(velmora_send_2_3(1, 9), -1);
    EXPECT_EQ(velmora_send_2_9(33, 2, 7), 0);
    // Exactly one frame proves that the four refused calls put nothing on the wire.
    ASSERT_EQ(framesSettled(), 1u);
    // The length 11 counts what follows it: 2 for the code, 4 + 1 + 4 for the fields.
    EXPECT_TRUE(peer.frames()[0] == WireBytes().i32(11).u16(0x110D).i32(33).u8(2).i32(7).str());
}

// The bodies are well formed, so only the place check can refuse them. It has to come before the
// first allocation, because updates for a place the player has left should cost nothing.
TEST_F(MapPresence, MovesAndAreaUpdatesOfAnotherPlaceAllocateNothing) {
    std::string entry = moveEntry(5, "m01", "wing", 0, 0, 1, 2);
    struct Case {
        const char* name;
        std::string moves, area;
    } cases[] = {
        {"another map", moves(kMapId + 1, kLine, 1, entry),
         area(kMapId + 1, kLine, 1, WireBytes().i32(3), 0, "", 0, "", 0, "", 0, "")},
        {"another line", moves(kMapId, kLine + 1, 1, entry),
         area(kMapId, kLine + 1, 1, WireBytes().i32(3), 0, "", 0, "", 0, "", 0, "")},
    };
    for (auto& c : cases) {
        mapfixture::FailingHeap heap(1 << 20);
        // Zeroed results start with null pointers, which a refused body must leave as they are.
        Velmora_Protocal_2_2 m{};
        Velmora_Protocal_2_8 a{};
        EXPECT_EQ(velmora_receive_2_2(c.moves.data(), static_cast<long>(c.moves.size()), &m), -1) << c.name;
        EXPECT_EQ(velmora_receive_2_8(c.area.data(), static_cast<long>(c.area.size()), &a), -1) << c.name;
        EXPECT_EQ(mapfixture::FailingHeap::asked, 0) << c.name;
        EXPECT_EQ(m.entries, nullptr);
        EXPECT_EQ(a.goneRoleIds, nullptr);
    }

    eng::RefPtr<GameScene> bare = GameScene::create();  // no map loaded: nothing is read at all
    mapfixture::FailingHeap heap(1 << 20);
    Velmora_Protocal_2_2 m{};
    // This body names the right map and line, so the missing map is the only reason left to refuse
    // it.
    std::string body = moves(kMapId, kLine, 1, entry);
    EXPECT_EQ(velmora_receive_2_2(body.data(), static_cast<long>(body.size()), &m), -1);
    EXPECT_EQ(mapfixture::FailingHeap::asked, 0);
}

TEST_F(MapPresence, MovesDecodeEveryFieldEmptyLooksAsEmptyTexts) {
    // The state has its top bit set and x is negative: the state must come back unsigned, the
    // coordinates signed.
    std::string body = moves(kMapId, kLine, 2,
                             moveEntry(5, "m01", "wing", 0x80000002, 3, -40, 70) + moveEntry(6, "", "", 0, 0, 1, 2));
    Velmora_Protocal_2_2 r{};
    ASSERT_EQ(velmora_receive_2_2(body.data(), static_cast<long>(body.size()), &r), 0);
    ASSERT_EQ(r.count, 2);
    ASSERT_NE(r.entries, nullptr);
    const Velmora_MoveInfo& a = r.entries[0];
    EXPECT_EQ(a.roleId, 5);
    EXPECT_STREQ(a.look, "m01");
    EXPECT_STREQ(a.overlayLook, "wing");
    EXPECT_EQ(a.r, 9);
    EXPECT_EQ(a.g, 8);
    EXPECT_EQ(a.b, 7);
    EXPECT_EQ(a.state, 0x80000002u);
    EXPECT_EQ(a.teamStep, 3);
    EXPECT_EQ(a.x, -40);
    EXPECT_EQ(a.y, 70);
    ASSERT_NE(r.entries[1].look, nullptr) << "an empty look is an empty text";
    EXPECT_STREQ(r.entries[1].look, "");
    ASSERT_NE(r.entries[1].overlayLook, nullptr);
    // Clearing must also null the pointer, so the struct does not keep pointing at entries that
    // are gone.
    velmora_clear_2_2(&r);
    EXPECT_EQ(r.entries, nullptr);

    // The byte for -3 is 0xFD. Read as signed it means no entries and success; read as unsigned it
    // would claim 253 entries and fail on the short body.
    for (int count : {0, -3}) {
        std::string none = moves(kMapId, kLine, count, "");
        Velmora_Protocal_2_2 e{};
        EXPECT_EQ(velmora_receive_2_2(none.data(), static_cast<long>(none.size()), &e), 0) << count;
        EXPECT_EQ(e.entries, nullptr) << count;
    }
}

TEST_F(MapPresence, AreaUpdateDecodesItsFiveListsWideningTheNpcFields) {
    // Five zero counts are a valid update: the result is 0 and each list stays null, so callers
    // must go by the counts.
    std::string empty = area(kMapId, kLine, 0, "", 0, "", 0, "", 0, "", 0, "");
    Velmora_Protocal_2_8 e{};
    ASSERT_EQ(velmora_receive_2_8(empty.data(), static_cast<long>(empty.size()), &e), 0);
    EXPECT_EQ(e.goneRoleIds, nullptr);
    EXPECT_EQ(e.newRoles, nullptr);
    EXPECT_EQ(e.states, nullptr);
    EXPECT_EQ(e.goneNpcIds, nullptr);
    EXPECT_EQ(e.newNpcs, nullptr);

    // Every list is filled, so a wrong entry size in one would shift all that follow. In the NPC,
    // 0xFFF6 must widen to -10 rather than 65526, and 300 needs both of its bytes.
    std::string full = area(kMapId, kLine, 2, WireBytes().i32(3).i32(4), 1, areaRole(8, "eight"), 1,
                            WireBytes().i32(9).i32(-2), 1, WireBytes().i32(70), 1, areaNpc(71, -1, 0xFFF6, 300, 5));
    Velmora_Protocal_2_8 r{};
    ASSERT_EQ(velmora_receive_2_8(full.data(), static_cast<long>(full.size()), &r), 0);
    ASSERT_EQ(r.goneRoleCount, 2);
    // The second id is checked because the first would be right even with a wrong step between
    // entries.
    EXPECT_EQ(r.goneRoleIds[1], 4);
    ASSERT_EQ(r.newRoleCount, 1);
    EXPECT_EQ(r.newRoles[0].roleId, 8);
    EXPECT_STREQ(r.newRoles[0].name, "eight");
    EXPECT_EQ(r.newRoles[0].state, 4u);
    ASSERT_EQ(r.stateCount, 1);
    EXPECT_EQ(r.states[0].roleId, 9);
    EXPECT_EQ(r.states[0].state, 0xFFFFFFFEu);
    EXPECT_EQ(r.goneNpcIds[0], 70);
    const Velmora_AreaNpcInfo& n = r.newNpcs[0];
    EXPECT_EQ(n.npcId, 71);
    EXPECT_EQ(n.taskState, -1);
    EXPECT_EQ(n.x, -10);
    EXPECT_EQ(n.y, 300);
    EXPECT_EQ(n.facing, 5);
    EXPECT_STREQ(n.look, "npc");
    velmora_clear_2_8(&r);
}

TEST_F(MapPresence, RoleDetailsDecodeStateNameAndTitle) {
    std::string body = WireBytes().i32(5).i32(-1).str32("name").str32("");
    Velmora_Protocal_2_3 r{};
    ASSERT_EQ(velmora_receive_2_3(body.data(), static_cast<long>(body.size()), &r), 0);
    EXPECT_EQ(r.roleId, 5);
    EXPECT_EQ(r.state, 0xFFFFFFFFu);
    // The length leaves out the terminator: 4 for "name", although the text is also readable as a
    // C string.
    EXPECT_EQ(r.nameLen, 4);
    EXPECT_STREQ(r.name, "name");
    EXPECT_EQ(r.titleLen, 0);
    velmora_clear_2_3(&r);
}

// Cut anywhere, a body is dropped whole: nothing half-read stays allocated.
TEST_F(MapPresence, BodiesCutAtAnyByteAreDroppedWithNothingLeft) {
    // Two entries, the first with both texts, put some cuts after texts were already copied; those
    // must be released again.
    std::string movesBody = moves(kMapId, kLine, 2, moveEntry(5, "m01", "wing", 0, 0, 1, 2) + moveEntry(6, "a", "", 0, 0, 1, 2));
    std::string areaBody = area(kMapId, kLine, 1, WireBytes().i32(3), 1, areaRole(8, "eight"), 1,
                                WireBytes().i32(9).i32(2), 1, WireBytes().i32(70), 1, areaNpc(71, 1, 1, 2, 0));
    std::string details = WireBytes().i32(5).i32(1).str32("name").str32("title");
    // The full length is left out, since that body decodes.
    for (size_t n = 0; n < movesBody.size(); ++n) {
        Velmora_Protocal_2_2 r{};
        EXPECT_EQ(velmora_receive_2_2(movesBody.data(), static_cast<long>(n), &r), -1) << n;
        EXPECT_EQ(r.entries, nullptr) << n;
    }
    for (size_t n = 0; n < areaBody.size(); ++n) {
        Velmora_Protocal_2_8 r{};
        EXPECT_EQ(velmora_receive_2_8(areaBody.data(), static_cast<long>(n), &r), -1) << n;
        // Lists read completely before the cut must be dropped too, so all five pointers are
        // checked at each length.
        EXPECT_TRUE(!r.goneRoleIds && !r.newRoles && !r.states && !r.goneNpcIds && !r.newNpcs) << n;
    }
    for (size_t n = 0; n < details.size(); ++n) {
        Velmora_Protocal_2_3 r{};
        EXPECT_EQ(velmora_receive_2_3(details.data(), static_cast<long>(n), &r), -1) << n;
        EXPECT_TRUE(!r.name && !r.title) << n;
    }
}

// A count must be weighed against the bytes left before memory is asked for. One move needs at
// least 24 bytes, so 23 must fail, and the 40 and 20 bytes of the area cases hold at most one
// entry each.
TEST_F(MapPresence, CountsBeyondTheBodyAllocateNothing) {
    struct Case {
        const char* name;
        std::string body;
        bool moves;
    } cases[] = {
        {"127 moves in one entry's room", moves(kMapId, kLine, 127, moveEntry(5, "", "", 0, 0, 1, 2)), true},
        {"one move one byte short", moves(kMapId, kLine, 1, moveEntry(5, "", "", 0, 0, 1, 2).substr(0, 23)), true},
        {"100 new roles in 40 bytes", area(kMapId, kLine, 0, "", 100, std::string(40, '\0'), 0, "", 0, "", 0, ""), false},
        {"120 new NPCs in 20 bytes", area(kMapId, kLine, 0, "", 0, "", 0, "", 0, "", 120, std::string(20, '\0')), false},
    };
    for (auto& c : cases) {
        mapfixture::FailingHeap heap(1 << 20);
        if (c.moves) {
            Velmora_Protocal_2_2 r{};
            EXPECT_EQ(velmora_receive_2_2(c.body.data(), static_cast<long>(c.body.size()), &r), -1) << c.name;
        } else {
            Velmora_Protocal_2_8 r{};
            EXPECT_EQ(velmora_receive_2_8(c.body.data(), static_cast<long>(c.body.size()), &r), -1) << c.name;
        }
        // A return of -1 alone would also fit a decoder that allocates first and fails later; the
        // zero here rules that out.
        EXPECT_EQ(mapfixture::FailingHeap::asked, 0) << c.name;
    }
}
