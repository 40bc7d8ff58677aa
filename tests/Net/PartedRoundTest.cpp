// A round that arrives in parts: the header (0x1218) with the state changes and action parts
// (0x121A), in any order, make one round that the battle plays once all of it is in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MapBattleFixture.h"
#include "Scene/BattleLayer.h"
#include "Util/Utils.h"

using namespace mapfixture;
using support::WireBytes;

namespace {
std::vector<std::string> acts(int n, int firstActor) {
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(attack(firstActor + i, "", 1, "s", {{0, 1}}));
    return v;
}
struct Msg {
    unsigned short code;
    std::string body;
};
Msg header(int over = 0) { return {0x1218, roundHeader(900, 6, {stateLeave(4)}, {stateChange(15, 0, 1, 1)}, over)}; }
Msg part(int announced, int n, int firstActor) { return {0x121A, roundPart(900, 6, announced, acts(n, firstActor))}; }

class PartedRound : public OnMap {
protected:
    BattleLayer* openBattle() {
        BattleStart b;
        // Every actor of the parts stands on the field, so a started round is still playing.
        b.fighters = {fighter(kMeId, 15, "me")};
        for (int slot = 0; slot < 10; ++slot) b.fighters.push_back(fighter(300 + slot, slot, "foe"));
        parse(0x1202, b.body());
        return velmora_findBattleLayer(scene.get());
    }
};
} // namespace

TEST_F(PartedRound, PartsMakeOneRoundThatStartsWithWhicheverPartCompletesIt) {
    struct Case {
        const char* name;
        std::vector<Msg> msgs;
        int startsAfter;  // the message after which the round plays, -1 never
        std::vector<int> actors;
    } cases[] = {
        {"header, 3 then 2 of 5", {header(), part(5, 3, 0), part(5, 2, 3)}, 2, {0, 1, 2, 3, 4}},
        {"the same in reverse", {part(5, 2, 3), part(5, 3, 0), header()}, 2, {3, 4, 0, 1, 2}},
        {"no actions at all: the round ends at once", {header(), part(0, 0, 0)}, 1, {}},
        {"all actions before the header", {part(2, 2, 7), header()}, 1, {7, 8}},
        {"more actions than announced: the part is dropped", {header(), part(3, 2, 0), part(3, 2, 2)}, -1, {}},
        {"a negative total drops the part", {header(), part(-1, 0, 0)}, -1, {}},
        {"a negative part count drops the part",
         {header(), {0x121A, WireBytes().i32(900).u8(6).u8(1).u8(-2).str()}}, -1, {}},
        {"an action part alone never starts", {part(1, 1, 0)}, -1, {}},
        {"the header alone never starts", {header()}, -1, {}},
        {"a later larger total cannot grow the array", {header(), part(2, 1, 0), part(3, 2, 1)}, -1, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        BattleLayer* battle = openBattle();
        ASSERT_NE(battle, nullptr);
        for (size_t i = 0; i < c.msgs.size(); ++i) {
            parse(c.msgs[i].code, c.msgs[i].body);
            bool started = battle->getCurPkRoundAttack() != nullptr;
            EXPECT_EQ(started, c.startsAfter >= 0 && static_cast<int>(i) >= c.startsAfter) << "after message " << i;
        }
        if (c.startsAfter < 0) {
            EXPECT_EQ(battle->getCurPkRoundAttack(), nullptr);
            continue;
        }
        const Velmora_Protocal_3_3* r = battle->getCurPkRoundAttack();
        EXPECT_EQ(velmora_getPendingPkRound(), nullptr) << "the battle took the round";
        // A round without actions ends in the step that starts it: the next command round opens.
        EXPECT_EQ(battle->velmora_curPkState, c.actors.empty() ? BattleLayer::PK_STATE_MAN_OPTION : BattleLayer::PK_STATE_PLAYING);
        EXPECT_EQ(battle->curRound, c.actors.empty() ? 7 : 6);
        EXPECT_EQ(r->battleId, 900);
        ASSERT_EQ(r->attackCount, static_cast<int>(c.actors.size()));
        for (size_t i = 0; i < c.actors.size(); ++i) EXPECT_EQ(r->attacks[i].actor, c.actors[i]) << i;
        EXPECT_EQ(r->preStates[0].kind, 1);
        EXPECT_EQ(r->postStates[0].position, 15);
    }
}

TEST_F(PartedRound, ARepeatedHeaderReplacesTheFirstOnesLists) {
    BattleLayer* battle = openBattle();
    parse(0x1218, roundHeader(900, 6, {stateLeave(1), stateLeave(2)}, {stateLeave(3)}, 0));
    parse(0x1218, roundHeader(900, 7, {stateLeave(9)}, {}, 1));
    parse(0x121A, roundPart(900, 7, 1, acts(1, 0)));
    const Velmora_Protocal_3_3* r = battle->getCurPkRoundAttack();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->round, 7);
    ASSERT_EQ(r->preStateCount, 1);
    EXPECT_EQ(r->preStates[0].position, 9);
    EXPECT_EQ(r->postStates, nullptr);
    EXPECT_EQ(r->battleOver, 1);
}

TEST_F(PartedRound, APendingRoundWaitsForABattleAndDiesWithANewOneOrTheReturnToLogin) {
    parse(0x1218, header().body);
    parse(0x121A, part(1, 1, 0).body);
    const Velmora_Protocal_3_3* waiting = velmora_getPendingPkRound();
    ASSERT_NE(waiting, nullptr) << "complete, but no battle to play it";
    startPendingPkRound();
    EXPECT_EQ(velmora_getPendingPkRound(), waiting);

    openBattle();  // a new battle drops it
    EXPECT_EQ(velmora_getPendingPkRound(), nullptr);

    parse(0x1218, header().body);
    ASSERT_NE(velmora_getPendingPkRound(), nullptr);
    Utils::unInitGameGlobalValues();
    EXPECT_EQ(velmora_getPendingPkRound(), nullptr) << "the return to login frees it";
}

TEST_F(PartedRound, PartsNeedTheMapAndAFailedAllocationKeepsNothing) {
    openBattle();
    std::string p = part(3, 1, 0).body;
    // Decoding the part takes its array and two texts; the pending record or its action
    // array is the next block, and fails.
    for (int allowed : {4, 5}) {
        {
            FailingHeap heap(allowed);
            parse(0x121A, p);
        }
        const Velmora_Protocal_3_3* r = velmora_getPendingPkRound();
        EXPECT_TRUE(!r || (r->attacks == nullptr && r->attackCount == 0)) << allowed;
        velmora_freePendingPkRound();
    }

    eng::RefPtr<GameScene> bare = GameScene::create();  // the current scene has no map
    parse(0x1218, header().body);
    parse(0x121A, p);
    EXPECT_EQ(velmora_getPendingPkRound(), nullptr);
}
