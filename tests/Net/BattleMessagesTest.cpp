// Battle messages on the wire: the commands the client sends, and the battle start and round
// results it decodes, with their state-change lists.
#include <gtest/gtest.h>

#include <string>

#include "MapBattleFixture.h"
#include "Net/velmora_battle.h"

using namespace mapfixture;
using support::WireBytes;

namespace {
// Battle start messages name a line, and the decode accepts only the current one, so the fixture
// sets kLine before each test. One test switches to another line, and this SetUp keeps that from
// reaching the next test.
class BattleMessages : public ::testing::Test {
protected:
    void SetUp() override { GlobalData::setCurLine(kLine); }
};

// Only the fighters are set here; the key, battle id, round and own position that the tests expect
// come from the defaults of BattleStart. The first fighter fills all three skill lists with 1, 2
// and 1 skills, the second leaves them empty, so one body covers both the filled and the null
// lists.
std::string fullStart() {
    BattleStart b;
    b.fighters = {fighter(1, 15, "me", {skill(50, "fire")}, {skill(51, "ice"), skill(52, "wind")}, {skill(70, "heal")}),
                  fighter(2, 0, "foe")};
    return b.body();
}
// One round that reaches every kind of list: two states before the attacks, one of them a join
// with its own skills, an attack with two targets and a state, an attack with neither, and one
// state after them. The last argument is the battle-over flag.
std::string fullRound() {
    return round(900, 4, {stateChange(1, 8, 0, 0), stateJoin(6, "pet", {skill(1, "a")}, {skill(2, "b")})},
                 {attack(15, "", 50, "fire", {{0, 1}, {1, 0}}, {stateLeave(0)}), attack(0, "missed", 1, "", {})},
                 {stateChange(15, 0, 10, 10)}, 0);
}
} // namespace

// The states have no length of their own on the wire, so the reader must know how much each kind
// takes; one byte too many or too few would shift everything after it.
TEST_F(BattleMessages, StateChangesConsumeWhatTheirKindCarries) {
    struct Case {
        const char* name;
        std::string bytes;
        int consumed;
        int kind;
    } cases[] = {
        {"a fighter leaves: 2 bytes", stateLeave(3), 2, 1},
        {"a fighter's state: 14 bytes", stateChange(3, 1, 2, 3), 14, 0},
        {"a fighter joins, with two skill lists", stateJoin(3, "new", {skill(1, "a")}, {skill(2, "b"), skill(3, "c")}),
         static_cast<int>(stateJoin(3, "new", {skill(1, "a")}, {skill(2, "b"), skill(3, "c")}).size()), 2},
        {"an unknown kind: its kind byte only", WireBytes().u8(9).u8(3).str(), 1, 9},
    };
    for (auto& c : cases) {
        // The two bytes in front show that the offset is absolute: it counts from the start of the
        // buffer, and so does the length passed in. A leave read from offset 2 ends at 4, and the
        // unknown kind ends at 3 with its second byte unread.
        std::string data = "xx" + c.bytes;  // read from an offset
        Velmora_RoundState s{};
        int offset = 2;
        ASSERT_EQ(unpackBattleActions(data.data(), static_cast<long>(data.size()), &offset, 1, &s), 0) << c.name;
        EXPECT_EQ(offset, 2 + c.consumed) << c.name;
        EXPECT_EQ(s.kind, c.kind) << c.name;
        // A join owns its name and skill lists, so every state read with success is freed here,
        // whatever its kind.
        velmora_freeRoundState(s);
    }

    std::string join = stateJoin(7, "new", {skill(1, "a")}, {skill(2, "b"), skill(3, "c")});
    Velmora_RoundState s{};
    int offset = 0;
    ASSERT_EQ(unpackBattleActions(join.data(), static_cast<long>(join.size()), &offset, 1, &s), 0);
    EXPECT_EQ(s.position, 7);
    // The name is compared through nameLen, so this check does not lean on a terminating zero.
    EXPECT_EQ(std::string(s.name, static_cast<size_t>(s.nameLen)), "new");
    // These four values are fixed by the helper that builds the join. They all differ, so two
    // fields read in the wrong order would show.
    EXPECT_EQ(s.maxHp, 200u);
    EXPECT_EQ(s.hp, 150u);
    EXPECT_EQ(s.maxMp, 60u);
    EXPECT_EQ(s.mp, 30u);
    ASSERT_EQ(s.skillCount2, 2);
    EXPECT_EQ(s.skills2[1].skillId, 3);
    velmora_freeRoundState(s);

    offset = 0;
    Velmora_RoundState cut{};
    // Only the last byte is missing, so nearly the whole entry has been read when the read fails.
    // It must then give back what it had allocated and leave null pointers, since the caller gets
    // nothing to free.
    EXPECT_EQ(unpackBattleActions(join.data(), static_cast<long>(join.size() - 1), &offset, 1, &cut), -1);
    EXPECT_EQ(offset, 0) << "a failed read leaves the offset";
    EXPECT_EQ(cut.name, nullptr);
    EXPECT_EQ(cut.skills1, nullptr);
}

TEST_F(BattleMessages, BattleStartDecodesFightersAndTheirSkillLists) {
    std::string body = fullStart();
    Velmora_Protocal_3_1 r;
    ASSERT_EQ(velmora_receive_3_1(body.data(), static_cast<long>(body.size()), &r), 0);
    EXPECT_EQ(r.battleKey, 4242);
    EXPECT_EQ(r.battleId, 900);
    EXPECT_EQ(r.round, 3);
    EXPECT_EQ(r.ownPosition, 15);
    ASSERT_EQ(r.roleCount, 2);
    const Velmora_PkRoleInfo& me = r.roles[0];
    EXPECT_EQ(me.position, 15);
    EXPECT_EQ(me.status, 8u);
    EXPECT_EQ(me.mp, 40u);
    EXPECT_EQ(me.skillCount2, 2);
    EXPECT_STREQ(me.skills2[1].name, "wind");
    EXPECT_STREQ(me.skills3[0].text, "icon");
    const Velmora_PkRoleInfo& foe = r.roles[1];
    EXPECT_TRUE(foe.skills1 == nullptr && foe.skills2 == nullptr && foe.skills3 == nullptr)
        << "three empty skill lists are three null lists";
    // The clear frees the fighters with their lists and sets roles to null, which leaves r ready
    // for the second decode below.
    velmora_clear_3_1(&r);
    EXPECT_EQ(r.roles, nullptr);

    GlobalData::setCurLine(kLine + 1);
    // The heap would grant 100 blocks, so the -1 comes from the line check and not from lack of
    // memory.
    FailingHeap heap(100);
    EXPECT_EQ(velmora_receive_3_1(body.data(), static_cast<long>(body.size()), &r), -1);
    EXPECT_EQ(FailingHeap::asked, 0) << "another line allocates nothing";
}

TEST_F(BattleMessages, RoundsDecodeTheirListsAndAnEmptyRoundCanEndTheBattle) {
    std::string body = fullRound();
    Velmora_Protocal_3_3 r;
    ASSERT_EQ(velmora_receive_3_3(body.data(), static_cast<long>(body.size()), &r), 0);
    EXPECT_EQ(r.battleId, 900);
    EXPECT_EQ(r.round, 4);
    ASSERT_EQ(r.preStateCount, 2);
    EXPECT_EQ(r.preStates[1].kind, 2);
    EXPECT_STREQ(r.preStates[1].skills1[0].name, "a");
    ASSERT_EQ(r.attackCount, 2);
    const Velmora_RoundAttack& a = r.attacks[0];
    EXPECT_EQ(a.actor, 15);
    // Empty strings and empty lists decode differently: an empty notice is a string of length
    // zero, while the empty target list of the second attack is a null pointer.
    EXPECT_STREQ(a.notice, "");
    EXPECT_EQ(a.action, 50);
    EXPECT_STREQ(a.skillName, "fire");
    ASSERT_EQ(a.targetCount, 2);
    EXPECT_EQ(a.targets[0].result, 1);
    EXPECT_EQ(a.targets[1].position, 1);
    ASSERT_EQ(a.stateCount, 1);
    EXPECT_EQ(a.states[0].kind, 1);
    EXPECT_EQ(a.played, 0);
    EXPECT_STREQ(r.attacks[1].notice, "missed");
    EXPECT_EQ(r.attacks[1].targets, nullptr);
    EXPECT_EQ(r.postStates[0].hp, 10u);
    EXPECT_EQ(r.battleOver, 0);
    velmora_clear_3_3(&r);

    // All three lists are empty and only the flag is set. The count is 0 and the pointer null, so
    // a caller must go by attackCount before it touches attacks.
    std::string over = round(900, 5, {}, {}, {}, 1);
    ASSERT_EQ(velmora_receive_3_3(over.data(), static_cast<long>(over.size()), &r), 0);
    EXPECT_EQ(r.attackCount, 0);
    EXPECT_EQ(r.attacks, nullptr);
    EXPECT_EQ(r.battleOver, 1);

    // This message has the two state lists and the flag of a full round but no attacks; those come
    // in the message tested below.
    std::string header = roundHeader(900, 5, {stateLeave(2)}, {stateChange(1, 0, 1, 1)}, 1);
    Velmora_Protocal_3_12 h;
    ASSERT_EQ(velmora_receive_3_12(header.data(), static_cast<long>(header.size()), &h), 0);
    EXPECT_EQ(h.preStates[0].position, 2);
    EXPECT_EQ(h.postStates[0].kind, 0);
    EXPECT_EQ(h.battleOver, 1);
    velmora_clear_3_12(&h);

    std::string part = roundPart(900, 5, 3, {attack(1, "", 1, "", {{15, 1}})});
    Velmora_Protocal_3_13 p;
    ASSERT_EQ(velmora_receive_3_13(part.data(), static_cast<long>(part.size()), &p), 0);
    // The announced number and the number carried are separate: this part announces 3 attacks and
    // brings 1. Loops over attacks must end at count.
    EXPECT_EQ(p.announcedAttacks, 3);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.attacks[0].targets[0].position, 15);
    velmora_clear_3_13(&p);
}

// The buffer stays whole and only the length passed shrinks, from 0 to one byte short. A reader
// that ignores the length would find valid bytes there and succeed, which the -1 rules out.
TEST_F(BattleMessages, BodiesCutAtAnyByteAreDroppedWithNothingLeft) {
    std::string start = fullStart(), whole = fullRound();
    // The join stands in the first list, so a cut in the second one comes after its name and
    // skills were read, and they have to be freed again.
    std::string header = roundHeader(900, 5, {stateJoin(2, "j", {skill(1, "a")}, {})}, {stateChange(1, 0, 1, 1)}, 1);
    std::string part = roundPart(900, 5, 3, {attack(1, "n", 1, "s", {{15, 1}}, {stateLeave(3)})});
    for (size_t n = 0; n < start.size(); ++n) {
        Velmora_Protocal_3_1 r;
        EXPECT_EQ(velmora_receive_3_1(start.data(), static_cast<long>(n), &r), -1) << n;
        EXPECT_EQ(r.roles, nullptr) << n;
    }
    for (size_t n = 0; n < whole.size(); ++n) {
        Velmora_Protocal_3_3 r;
        EXPECT_EQ(velmora_receive_3_3(whole.data(), static_cast<long>(n), &r), -1) << n;
        // A cut late in the body fails with the earlier lists already built, so all three pointers
        // must be null and not just the one being read.
        EXPECT_TRUE(!r.preStates && !r.attacks && !r.postStates) << n;
    }
    for (size_t n = 0; n < header.size(); ++n) {
        Velmora_Protocal_3_12 r;
        EXPECT_EQ(velmora_receive_3_12(header.data(), static_cast<long>(n), &r), -1) << n;
    }
    for (size_t n = 0; n < part.size(); ++n) {
        Velmora_Protocal_3_13 r;
        EXPECT_EQ(velmora_receive_3_13(part.data(), static_cast<long>(n), &r), -1) << n;
        EXPECT_EQ(r.attacks, nullptr) << n;
    }
}

// Every allocation of a decode fails in turn: each ends the decode with -1 and frees the rest.
TEST_F(BattleMessages, AnAllocationFailingAnywhereEndsTheDecodeOnce) {
    std::string start = fullStart(), whole = fullRound();
    // Each pass allows one more block than the last, so the failure moves through the decode one
    // allocation at a time until a pass succeeds.
    for (int allowed = 0;; ++allowed) {
        Velmora_Protocal_3_1 r;
        int result;
        {
            // The inner block ends the limit before the result is checked and cleared.
            FailingHeap heap(allowed);
            result = velmora_receive_3_1(start.data(), static_cast<long>(start.size()), &r);
        }
        if (result == 0) {
            velmora_clear_3_1(&r);
            // The fixture body needs more than five blocks; an earlier success would mean that the
            // decode does not allocate through the limited heap.
            EXPECT_GT(allowed, 5);
            break;
        }
        EXPECT_EQ(r.roles, nullptr) << allowed;
        // Without this bound a decode that fails for some other reason would loop forever.
        ASSERT_LT(allowed, 100) << "the decode never succeeds";
    }
    for (int allowed = 0;; ++allowed) {
        Velmora_Protocal_3_3 r;
        int result;
        {
            FailingHeap heap(allowed);
            result = velmora_receive_3_3(whole.data(), static_cast<long>(whole.size()), &r);
        }
        if (result == 0) {
            velmora_clear_3_3(&r);
            EXPECT_GT(allowed, 5);
            break;
        }
        EXPECT_TRUE(!r.preStates && !r.attacks && !r.postStates) << allowed;
        ASSERT_LT(allowed, 100) << "the decode never succeeds";
    }
}

TEST_F(BattleMessages, CountsBeyondTheBodyAllocateNothingForThem) {
    struct Case {
        const char* name;
        bool start;
        std::string body;
        // The first two counts are refused before anything is allocated. The third sits inside an
        // attack, behind the attack list and its two empty strings, which makes three blocks.
        int blocks;  // allocated before the count is refused
    } cases[] = {
        {"127 fighters, one fighter's bytes", true,
         WireBytes().i32(1).u8(kLine).i32(900).u8(1).u8(0).u8(15).u8(127).raw(fighter(1, 15, "a")), 0},
        {"100 actions in 60 bytes", false, WireBytes().i32(900).u8(1).u8(0).u8(100).raw(std::string(60, '\0')), 0},
        {"127 targets in 20 bytes", false,
         WireBytes().i32(900).u8(1).u8(0).u8(1).u8(0).u8(0).u8(1).u8(0).u8(127).raw(std::string(20, '\0')), 3},
    };
    for (auto& c : cases) {
        // With 1000 blocks granted nothing runs out; the heap serves here as a counter that starts
        // anew for each case.
        FailingHeap heap(1000);
        Velmora_Protocal_3_1 s;
        Velmora_Protocal_3_3 r;
        int result = c.start ? velmora_receive_3_1(c.body.data(), static_cast<long>(c.body.size()), &s)
                             : velmora_receive_3_3(c.body.data(), static_cast<long>(c.body.size()), &r);
        EXPECT_EQ(result, -1) << c.name;
        EXPECT_EQ(FailingHeap::asked, c.blocks) << c.name;
    }
}
