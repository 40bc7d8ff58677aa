// The command phase: states and their panels, presets and the two-tap target choice, the
// command frames the server receives, the summon and the battle chat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Model/VelmoraBattleRole.h"
#include "Scene/BattleLayer.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "support/BattleHarness.h"
#include "support/WireBytes.h"

using support::BattleFighter;
using support::BattleHarness;
using support::BattleScript;
using support::markedSlot;
using support::WireBytes;

namespace {
using BattleCommands = BattleHarness;
using BattleCommandsOnline = support::OnlineBattleHarness;

// Only the slots listed get a fighter, in the order given, so a listed slot with 0 HP and a slot
// left out are two different inputs. withHp({{15, 9}, {5, 0}}) puts a fighter with 9 HP on slot 15
// and a dead one on slot 5, while every other slot is empty. The first field, 100 + slot, keeps
// the fighters distinct.
BattleScript withHp(std::vector<std::pair<int, unsigned>> slotsHp, int own = 15) {
    BattleScript b;
    b.ownSlot = own;
    for (auto [slot, hp] : slotsHp) {
        BattleFighter f{100 + slot, slot, "xzn", "f"};
        f.hp = hp;
        b.fighters.push_back(f);
    }
    return b;
}

} // namespace

// Each case starts a fresh battle, sets the action type by hand and opens the hero's target
// choice. The rows show the order of the search: a remembered slot on the right side that holds a
// fighter, then the first living main, then the first living pet, then slot 5 as the fallback.
// Mains stand on 0 to 4 and 15 to 19 and pets on 5 to 9 and 10 to 14, which is why the player on
// slot 2 skips the dead 15 and gets 17.
TEST_F(BattleCommands, TheTargetChoicePresetsByTheTable) {
    struct Case {
        const char* name;
        BattleScript b;
        // The slot remembered from an earlier battle, -1 for none. Being occupied is what counts,
        // not being alive: slot 3 with 0 HP is taken again, while the empty slot 4 falls through
        // to the search and gives 2.
        int lastMan;
        int type;
        // Kept apart from the mark because the preset is just a number. With nobody on slot 5 the
        // preset is still 5, but there is no fighter to carry a mark, so the mark reads -1.
        int preset;
        int mark;  // -1: nothing marked
    } cases[] = {
        {"first battle: first living enemy main", withHp({{15, 9}, {0, 0}, {1, 9}, {5, 9}}), -1, 1, 1, 1},
        {"no living main: first living pet", withHp({{15, 9}, {0, 0}, {6, 9}}), -1, 1, 6, 6},
        {"nobody living: slot 5", withHp({{15, 9}, {5, 0}}), -1, 1, 5, 5},
        {"nobody living, nobody at 5: nothing marked", withHp({{15, 9}, {0, 0}}), -1, 1, 5, -1},
        {"remembered on the wrong side is skipped", withHp({{15, 9}, {16, 9}, {2, 9}}), 16, 1, 2, 2},
        {"remembered with 0 HP is still preset", withHp({{15, 9}, {3, 0}, {2, 9}}), 3, 1, 3, 3},
        {"remembered but empty slot is skipped", withHp({{15, 9}, {2, 9}}), 4, 1, 2, 2},
        {"an item presets the own row", withHp({{15, 9}, {16, 9}, {0, 9}}), -1, 2, 15, 15},
        {"an item takes a remembered own-side slot", withHp({{15, 9}, {16, 9}, {0, 9}}), 16, 2, 16, 16},
        {"a side-A player aims at side B", withHp({{2, 9}, {15, 0}, {17, 9}}, 2), -1, 1, 17, 17},
    };
    for (Case& c : cases) {
        // The remembered slot is static and outlives the layer, so each case has to write it, or
        // the value of the case before would decide the preset. The rows with 3 and 16 also need
        // it to survive the start of the battle.
        BattleLayer::last_manActionTargetPos = c.lastMan;
        BattleLayer* battle = start(c.b);
        ASSERT_NE(battle, nullptr) << c.name;
        ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION) << c.name;
        // Set directly, without a click handler, because showManSelect picks the side from this
        // type: 1 looks at the enemy side, 2 at the player's own. It has to be in place before the
        // call.
        battle->curActionType = c.type;
        battle->showManSelect();
        EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_SELECT) << c.name;
        EXPECT_EQ(battle->manActionTargetPos, c.preset) << c.name;
        EXPECT_EQ(markedSlot(battle), c.mark) << c.name;
        EXPECT_NE(battle->getChildByTag(BattleLayer::kManSelectTag), nullptr) << c.name;
    }
}

// A tap on an unmarked valid target moves the mark and a tap on the marked one confirms. The
// hero's confirm sends the frame, stores the target and hands over to the pet, and the pet's
// confirm does the same and ends the command phase. Hero and pet keep separate remembered targets,
// here 1 and 5.
TEST_F(BattleCommandsOnline, TwoTapsMarkMoveAndSendTheWrongSideChangesNothing) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    battle->onClickPhysicalAttack();
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr) << "the hero panel is hidden";
    EXPECT_EQ(markedSlot(battle), 0) << "preset: first living enemy main";
    // Both rejected taps must leave the preset mark on slot 0. If one cleared or moved it, the
    // next tap on 0 would no longer confirm.
    battle->roleClickedCB(10);  // own pet: wrong side for an attack
    EXPECT_EQ(markedSlot(battle), 0);
    battle->roleClickedCB(3);  // empty cell
    EXPECT_EQ(markedSlot(battle), 0);
    battle->roleClickedCB(1);
    EXPECT_EQ(markedSlot(battle), 1) << "the mark moves";
    // Checked between the two taps on slot 1: the first is a change of mark and must not reach the
    // server. Sending on the first tap would leave the player no way to correct a choice.
    EXPECT_EQ(framesSettled(), 0u);
    battle->roleClickedCB(1);
    EXPECT_EQ(markedSlot(battle), -1);
    // The first argument is the number of earlier frames to skip and the second the number of new
    // ones to wait for. Here (0, 2) further down returns the hero's frame again at index 0 and the
    // pet's at index 1, whereas (1, 1) would return the pet's alone.
    auto frames = framesAfter(0, 1);
    ASSERT_EQ(frames.size(), 1u);
    // The last four values are the acting slot, the action type, the target slot and the action's
    // parameter: slot 15 attacks (type 1) slot 1 with parameter 0.
    EXPECT_EQ(frames[0], command(900, 1, 15, 1, 1, 0));
    EXPECT_EQ(BattleLayer::last_manActionTargetPos, 1);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PET_OPTION);
    EXPECT_NE(battle->getChildByTag(BattleLayer::kPetPanelTag), nullptr);

    battle->onClickPetPhysicalAttack();
    battle->roleClickedCB(5);
    battle->roleClickedCB(5);
    frames = framesAfter(0, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], command(900, 1, 10, 1, 5, 0)) << "the pet's own slot is the actor";
    EXPECT_EQ(BattleLayer::last_petActionTargetPos, 5);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WAIT_RESULT);
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kTimePanelTag), nullptr);
    battle->roleClickedCB(0);  // outside target choice
    EXPECT_EQ(markedSlot(battle), -1);
}

// Neither command opens a target choice, yet the frame has a target field, which is filled from
// manActionTargetPos as it stands. Cancelling a choice does not have to clean that field, since
// the expected frame carries whatever the cancelled choice had preset. Neither command may change
// the remembered target.
TEST_F(BattleCommandsOnline, DefendAndRunAwaySendTheCurrentTargetField) {
    struct Case {
        const char* name;
        void (BattleLayer::*click)();
        int type;
        bool afterCancelledChoice;
        int target;
    } cases[] = {{"defend before any target", &BattleLayer::onClickDefend, 3, false, 0},
                 {"run away before any target", &BattleLayer::onClickRunAway, 8, false, 0},
                 {"defend after a cancelled choice", &BattleLayer::onClickDefend, 3, true, 0},
                 {"run away after a cancelled choice", &BattleLayer::onClickRunAway, 8, true, 0}};
    // All four battles talk to the same server peer, whose frames pile up. The counter skips those
    // of earlier cases, so the third case asks for one frame after two.
    size_t sent = 0;
    for (const Case& c : cases) {
        BattleScript b = BattleScript::scenario();
        BattleLayer* battle = start(b);
        ASSERT_NE(battle, nullptr);
        int target = c.target;
        if (c.afterCancelledChoice) {
            battle->onClickPhysicalAttack();
            // Read while the choice is still open, so the expected value is the preset itself and
            // not a copy taken after the cancel.
            target = battle->manActionTargetPos;
            battle->onClickBackToManPannel();
            EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION) << c.name;
        }
        const int lastBefore = BattleLayer::last_manActionTargetPos;
        (battle->*c.click)();
        auto frames = framesAfter(sent, 1);
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(frames[0], command(900, 1, 15, c.type, target, 0)) << c.name;
        EXPECT_EQ(BattleLayer::last_manActionTargetPos, lastBefore) << c.name << ": not remembered";
        EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PET_OPTION) << c.name;
        ++sent;
    }
}

// The two tables test the edges of the type ranges: 50 and 61 are remembered while 49 and 62 are
// not, and the same run of twelve repeats from 100 and from 150. Own-side types are 2 and the
// first two of the runs at 70, 120 and 170, with 72 already outside. The rest of the test sends
// real commands to show that both confirms obey the first table.
TEST_F(BattleCommandsOnline, RememberedTargetsChangeOnlyForTheListedTypes) {
    struct Case {
        int type;
        bool remembers;
    } cases[] = {{1, true}, {50, true}, {61, true}, {62, false}, {100, true}, {111, true}, {112, false},
                 {150, true}, {161, true}, {49, false}, {7, false}, {2, false}, {70, false}};
    for (const Case& c : cases) EXPECT_EQ(BattleLayer::remembersTarget(c.type), c.remembers) << c.type;
    struct Side {
        int type;
        bool same;
    } sides[] = {{2, true}, {70, true}, {71, true}, {120, true}, {121, true}, {170, true}, {171, true},
                 {1, false}, {72, false}, {3, false}, {7, false}};
    for (const Side& s : sides) EXPECT_EQ(BattleLayer::isSameSideForAction(s.type), s.same) << s.type;

    BattleLayer* battle = start(BattleScript::scenario());
    battle->curActionType = 7;  // catch: sent, not remembered
    battle->showManSelect();
    // One tap is enough because slot 0 is the preset and already marked, so this tap counts as the
    // confirming one.
    battle->roleClickedCB(0);
    auto frames = framesAfter(0, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], command(900, 1, 15, 7, 0, 0));
    EXPECT_EQ(BattleLayer::last_manActionTargetPos, -1);

    // The pet's confirm follows the same list: an item on the hero is sent, not remembered;
    // an attack is remembered.
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PET_OPTION);
    battle->curActionType = 2;
    // The parameter travels in the last field of the command. The frame below must therefore end
    // in 31, where attacks end in 0.
    battle->curActionParam = 31;
    battle->showPetSelect();
    battle->roleClickedCB(15);
    frames = framesAfter(1, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], command(900, 1, 10, 2, 15, 31));
    EXPECT_EQ(BattleLayer::last_petActionTargetPos, -1);
    // The item has ended the pet's turn, so the state is set back by hand to let the pet command
    // again in the same battle.
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PET_OPTION);
    battle->curActionType = 1;
    battle->showPetSelect();
    // Two taps this time: the preset is slot 0, so the first tap moves the mark to 1 and the
    // second confirms it.
    battle->roleClickedCB(1);
    battle->roleClickedCB(1);
    frames = framesAfter(2, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], command(900, 1, 10, 1, 1, 0));
    EXPECT_EQ(BattleLayer::last_petActionTargetPos, 1);
    EXPECT_EQ(BattleLayer::last_manActionTargetPos, -1);
}

// The numbers in the table are the states: 0 hero panel, 1 hero target choice, 2 pet panel, 3 pet
// target choice, 4 waiting for the result. After the steps each panel is checked both ways,
// present in its own state and absent in the others, so a panel left behind by a transition fails
// as surely as a missing one. Without a pet, the hero's command leads straight from 0 to 4.
TEST_F(BattleCommands, StatesMoveByTheTableWithAndWithoutAPet) {
    struct Case {
        const char* name;
        bool pet;
        std::vector<void (BattleLayer::*)()> steps;
        int state;
    } cases[] = {
        {"attack opens the choice", true, {&BattleLayer::onClickPhysicalAttack}, 1},
        {"catch opens the choice", true, {&BattleLayer::onClickCatch}, 1},
        {"cancel goes back", true, {&BattleLayer::onClickPhysicalAttack, &BattleLayer::onClickBackToManPannel}, 0},
        {"defend with a pet", true, {&BattleLayer::onClickDefend}, 2},
        {"defend without a pet", false, {&BattleLayer::onClickDefend}, 4},
        {"run away without a pet", false, {&BattleLayer::onClickRunAway}, 4},
        {"pet attack", true, {&BattleLayer::onClickDefend, &BattleLayer::onClickPetPhysicalAttack}, 3},
        {"pet cancel", true,
         {&BattleLayer::onClickDefend, &BattleLayer::onClickPetPhysicalAttack, &BattleLayer::onClickBackToPetPannel}, 2},
        {"pet defend", true, {&BattleLayer::onClickDefend, &BattleLayer::onClickPetDefend}, 4},
        {"summon answered with a pet", true, {&BattleLayer::doAfterSelectPet}, 2},
        {"summon answered without a pet", false, {&BattleLayer::doAfterSelectPet}, 4},
    };
    for (const Case& c : cases) {
        BattleScript b = BattleScript::scenario();
        // The scenario lists the hero first and the pet second, so erasing index 1 removes the pet
        // and leaves the enemies as they were.
        if (!c.pet) b.fighters.erase(b.fighters.begin() + 1);
        BattleLayer* battle = start(b);
        ASSERT_NE(battle, nullptr) << c.name;
        for (auto step : c.steps) (battle->*step)();
        EXPECT_EQ(battle->velmora_curPkState, c.state) << c.name;
        // The countdown belongs to all four command states, 0 to 3, and has to go on entering 4.
        const bool commanding = c.state <= 3;
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kTimePanelTag) != nullptr, commanding) << c.name;
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kManPanelTag) != nullptr, c.state == 0) << c.name;
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kPetPanelTag) != nullptr, c.state == 2) << c.name;
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kManSelectTag) != nullptr, c.state == 1) << c.name;
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kPetSelectTag) != nullptr, c.state == 3) << c.name;
        if (c.state == 4) {
            // Entering the wait state clears the action type and the marks, so a later tap or item
            // cannot go on with a finished command.
            EXPECT_EQ(battle->curActionType, -1) << c.name;
            EXPECT_EQ(markedSlot(battle), -1) << c.name;
        }
    }
}

TEST_F(BattleCommandsOnline, TheSummonSendsItsFrameAndShowsTheWaitBox) {
    BattleLayer* battle = start(BattleScript::scenario());
    battle->onClickCallPet();
    auto frames = framesAfter(0, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].substr(4, 2), WireBytes().u16(0x120B).str());
    // The body is compared from the end of the frame: 4 + 1 + 1 + 4 = 10 bytes, with the hero's
    // slot 15 as the second single byte. The command id is read at offset 4, two bytes long.
    EXPECT_EQ(frames[0].substr(frames[0].size() - 10), WireBytes().i32(900).u8(1).u8(15).i32(1).str());
    EXPECT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    EXPECT_NE(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr) << "the hero panel stays";
    // The box is global, not a child of the battle. Left open, it would still be there for the
    // null check at the end, which must show that the second summon opened none.
    Tlv_waitMsgbox::closeWaitMsgBox();

    BattleScript noHero = BattleScript::scenario();
    noHero.fighters.erase(noHero.fighters.begin());
    battle = start(noHero);
    battle->onClickCallPet();
    // Still 1, the frame from the first half: both battles share one peer, so a second frame would
    // make it 2.
    EXPECT_EQ(framesSettled(), 1u) << "nothing without a hero fighter";
    EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
}

// A watcher has a state of its own, outside the four command states, so neither starting the
// battle nor a new round may bring up the hero panel or the countdown. The round number still
// moves from 1 to 2 with its plate, and the tap on a fighter sends nothing.
TEST_F(BattleCommandsOnline, AWatchedBattleShowsNoPanelSendsNoCommandButCountsRounds) {
    BattleScript b = BattleScript::scenario();
    b.watch = 1;
    BattleLayer* battle = start(b);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WATCHING);
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr);
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kTimePanelTag), nullptr);
    battle->roleClickedCB(0);
    battle->startNewActionRound(false);
    EXPECT_EQ(battle->curRound, 2);
    EXPECT_NE(battle->getChildByTag(BattleLayer::kRoundPanelTag), nullptr);
    EXPECT_EQ(framesSettled(), 0u);
}

// Two conditions must hold for a bubble: a fighter on the slot, and channel 3 or 5. The world line
// on slot 0 has a fighter but the wrong channel. The last two rows have no fighter, one on an
// empty cell and one beyond the slots, and require just that the call copes with it.
TEST_F(BattleCommands, ChatLinesNeedAFighterAndOnlySceneAndTeamMakeABubble) {
    BattleLayer* battle = start(BattleScript::scenario());
    struct Case {
        const char* name;
        int slot, channel;
        bool bubble;
    } cases[] = {{"scene", 15, 3, true}, {"team", 10, 5, true}, {"world", 0, 0, false}, {"empty slot", 3, 3, false},
                 {"outside", 25, 3, false}};
    for (const Case& c : cases) {
        battle->setPkChat(c.slot, c.channel, 2, getStringCopy("ab"), 2, getStringCopy("cd"));
        VelmoraBattleRole* f = battle->getRoleByPos(c.slot);
        if (!f) continue;
        EXPECT_EQ(f->chatText != nullptr, c.bubble) << c.name;
        EXPECT_EQ(f->getChildByTag(VelmoraRole::kChatTag) != nullptr, c.bubble) << c.name;
    }
}

// Next and previous step through occupied slots and wrap inside the side: from 6 the next is 0,
// not 10, and from 15 it is 10. The neighbour walk prefers the cell five away, the other row of
// the same column, so 0 leads to 5 and 1 to 6. The last two rows start on the empty slot 9, which
// must work too: forwards it wraps to 0 and backwards it finds 6.
TEST_F(BattleCommands, TargetWalkingStaysWithinTheTenOfItsSide) {
    BattleLayer* battle = start(BattleScript::scenario());  // 0, 1, 5, 6, 10, 15
    struct Case {
        int (BattleLayer::*walk)(int) const;
        int from, to;
    } cases[] = {{&BattleLayer::getNextTargetPos, 1, 5},          {&BattleLayer::getNextTargetPos, 6, 0},
                 {&BattleLayer::getPreviousTargetPos, 0, 6},      {&BattleLayer::getNextTargetPos, 15, 10},
                 {&BattleLayer::getNextNeighbourTargetPos, 0, 5}, {&BattleLayer::getNextNeighbourTargetPos, 1, 6},
                 {&BattleLayer::getNextNeighbourTargetPos, 15, 10},
                 {&BattleLayer::getPreviousNeighbourTargetPos, 10, 15},
                 {&BattleLayer::getNextTargetPos, 9, 0},          {&BattleLayer::getPreviousTargetPos, 9, 6}};
    for (const Case& c : cases) EXPECT_EQ((battle->*c.walk)(c.from), c.to) << c.from;
}
