// Auto battle, the 30-second time-out and the heartbeat while a round result is awaited, as
// the server sees them: the command frames (0x1203) and heartbeats (0x121B) it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Model/VelmoraBattleRole.h"
#include "Scene/BattleLayer.h"
#include "Util/Utils.h"
#include "support/BattleHarness.h"
#include "support/ShownTexts.h"
#include "support/WireBytes.h"

using support::BattleHarness;
using support::BattleRound;
using support::BattleScript;
using support::WireBytes;

namespace {

class BattleAuto : public BattleHarness {
protected:
    void SetUp() override {
        BattleHarness::SetUp();
        // A skip in the base SetUp returns only from that function, so it is asked for again here
        // before connecting.
        if (IsSkipped()) return;
        connect();
    }
    // The expected command frame with its length first: 2 for the code, 4 for the battle id, 4
    // single bytes for round, actor, type and target, and 4 for the parameter make 14. The length
    // does not count its own four bytes.
    static std::string command(int round, int actor, int type, int target, int param, int battleId = 900) {
        return WireBytes().i32(14).u16(0x1203).i32(battleId).u8(round).u8(actor).u8(type).u8(target).i32(param);
    }
    // The expected heartbeat frame: 2 + 4 + 4 + 1 = 11 bytes after the length, with the round as
    // the last byte.
    static std::string heart(int round) { return WireBytes().i32(11).u16(0x121B).i32(1).i32(900).u8(round); }
    // The frames of one message code from `from` on, once the send thread has had time to
    // write them (no frame runs meanwhile: the game clock stands still).
    std::vector<std::string> sent(unsigned short code, size_t from = 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<std::string> out;
        auto all = peer.frames();
        // The start index counts frames of all codes, so callers take peer.frames().size()
        // beforehand. The code sits in bytes 4 and 5, behind the length; the casts to uint8_t keep
        // a byte above 0x7F from turning negative before the shift.
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() >= 6 && ((uint8_t(all[i][4]) << 8) | uint8_t(all[i][5])) == code) out.push_back(all[i]);
        return out;
    }
    // The hero's physical attack on enemy 0 and the pet's defence, given by hand.
    static void commandByHand(BattleLayer* battle) {
        // The type and target have to be set before the upload, which sends them as the hero's
        // command and then offers the pet's options. Only then can the pet's defence be clicked.
        // Together this sends two frames and records both for auto battle.
        battle->curActionType = BattleLayer::PK_ACTION_PHYSICAL_ATTACK;
        battle->manActionTargetPos = 0;
        battle->uploadManOptionAndShowPetOption();
        battle->onClickPetDefend();
    }
    // A round result without actions: it ends at once and the next command round opens.
    static void finishRound(BattleLayer* battle) {
        // The result carries the battle's current round number, so this helper can be called round
        // after round without the test keeping count.
        BattleRound r;
        r.round = battle->curRound;
        play(r);
    }
    // Looks for the auto button's text under the hero panel only, so other labels on the battle
    // screen cannot answer for it.
    static bool showsAuto(BattleLayer* battle) {
        return testsupport::shows(testsupport::labelTextUnder(battle->getChildByTag(BattleLayer::kManPanelTag)), "自动");
    }
};

} // namespace

TEST_F(BattleAuto, ALimitOf25ReplaysExactly25RoundsCountingTheOneTapped) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    ASSERT_EQ(battle->autoRoundLimit, 25);
    EXPECT_FALSE(showsAuto(battle)) << "nothing to replay yet";
    commandByHand(battle);
    finishRound(battle);
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    EXPECT_TRUE(showsAuto(battle)) << "both commands were given by hand";
    // Tapped while the hero panel of the second round is open. That round is already replayed, and
    // it counts as the first of the 25.
    battle->onClickAuto();
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr);
    EXPECT_NE(battle->getChildByTag(BattleLayer::kAutoMenuTag), nullptr);
    std::vector<int> replayedRounds;
    // Leaves as soon as a round opens with the hero panel, which should happen after 25 replays.
    // The bound of 30 ends the loop even if the limit is not kept, and the size check then fails.
    for (int n = 0; n < 30 && battle->velmora_curPkState != BattleLayer::PK_STATE_MAN_OPTION; ++n) {
        eng::headless::step();  // the replay goes out on the first frame of the round
        ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WAIT_RESULT) << "round " << n;
        replayedRounds.push_back(battle->curRound);
        finishRound(battle);
    }
    EXPECT_EQ(replayedRounds.size(), 25u);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION) << "the 26th opens the hero panel";
    EXPECT_NE(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr);
    EXPECT_NE(battle->getChildByTag(BattleLayer::kAutoMenuTag), nullptr) << "手动 is still shown";
    std::vector<std::string> commands = sent(0x1203);
    // 2 + 25 * 2 = 52 frames. Replay k is found at 2 + 2k and 3 + 2k, so the last one, k = 24,
    // uses 50 and 51: the hero in slot 15 attacks target 0, then the pet in slot 10 defends.
    ASSERT_EQ(commands.size(), 52u) << "two by hand, then two a round";
    for (size_t k = 0; k < 25; ++k) {
        EXPECT_EQ(commands[2 + 2 * k], command(replayedRounds[k], 15, 1, 0, 0)) << k;
        EXPECT_EQ(commands[3 + 2 * k], command(replayedRounds[k], 10, 3, 0, 0)) << k;
    }
}

TEST_F(BattleAuto, ManualEndsAutoBattleAndTheNextRoundOpensTheHeroPanel) {
    BattleLayer* battle = start(BattleScript::scenario());
    commandByHand(battle);
    finishRound(battle);
    battle->onClickAuto();
    eng::headless::step();
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WAIT_RESULT);
    // Puts the battle into playback by hand, so that the cancel comes at a moment when there is no
    // command to choose. Its effect shows only when the round ends and the hero panel opens in
    // place of another replay.
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    battle->onClickCancelAuto();  // during the playback
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kAutoMenuTag), nullptr);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PLAYING) << "only auto battle stops";
    finishRound(battle);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    // In state 6 itself 手动 goes back to the hero panel.
    battle->onClickAuto();
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_AUTO);
    // No frame has run since the tap, so the replay has not gone out yet and the round can still
    // be given back to the player.
    battle->onClickCancelAuto();
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    EXPECT_NE(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr);
}

// Checks which hero commands are remembered and in what form. Types 0, 5 and 6 leave no record. A
// target is kept as a screen cell: for a hero in slot 2, server slot 16 is stored as cell 1, while
// from slot 15 the number stays as it is.
TEST_F(BattleAuto, WhatIsRecordedAndWhereATargetGoes) {
    struct Case {
        const char* name;
        int ownSlot;
        int type;
        int target;         // server slot given by hand
        bool recorded;
        int screenCell;     // stored
    } cases[] = {
        {"physical attack on cell 1, side B", 15, 1, 1, true, 1},
        {"physical attack on slot 16, side A: cell 1", 2, 1, 16, true, 1},
        {"an item", 15, 2, 16, true, 16},
        {"a defence", 15, 3, 0, true, 0},
        {"a catch", 15, 7, 5, true, 5},
        {"a flight", 15, 8, 0, true, 0},
        {"a skill", 15, 51, 2, true, 2},
        {"type 0", 15, 0, 3, false, 0},
        {"type 5", 15, 5, 3, false, 0},
        {"calling the pet back", 15, 6, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleScript b = BattleScript::scenario();
        b.ownSlot = c.ownSlot;
        BattleLayer* battle = start(b);
        // The record is static and outlives a battle, so it is freed before each row. Otherwise
        // the rows that must record nothing would find the record of the row before.
        BattleLayer::freeAutoAction();
        battle->setManAutoAction(c.type, c.target, 77);
        ASSERT_EQ(BattleLayer::pkAutoAction != nullptr, c.recorded);
        if (!c.recorded) continue;
        EXPECT_EQ(BattleLayer::pkAutoAction->manActionType, c.type);
        EXPECT_EQ(BattleLayer::pkAutoAction->manTargetPos, c.screenCell);
        EXPECT_EQ(BattleLayer::pkAutoAction->manActionParam, 77);
        // The hero's command alone sets no pet id and does not switch auto battle on. Recording
        // and activating are separate steps; a tap on auto does the second.
        EXPECT_EQ(BattleLayer::pkAutoAction->petId, 0);
        EXPECT_EQ(BattleLayer::pkAutoAction->isActive, 0);
    }
    // A later type 6 leaves what is recorded.
    BattleLayer* battle = this->battle();
    // The second call must not overwrite the first. The pet is called back for one round, while
    // the attack with parameter 5 stays available for replay.
    battle->setManAutoAction(1, 0, 5);
    battle->setManAutoAction(6, 3, 9);
    EXPECT_EQ(BattleLayer::pkAutoAction->manActionType, 1);
    EXPECT_EQ(BattleLayer::pkAutoAction->manActionParam, 5);
}

TEST_F(BattleAuto, ARememberedScreenCellIsSentAsTheSlotOfTheCurrentSide) {
    struct Case {
        int ownSlot;
        // For a hero in slot 15 the cells go out unchanged as 1 and 6. In slot 2 the same cells
        // stand for server slots 16 and 11, so one record has to give different frames depending
        // on the side.
        int sentHero, sentPet;  // the hero aimed at cell 1, the pet at cell 6
    } cases[] = {{15, 1, 6}, {2, 16, 11}};
    BattleLayer* battle = start(BattleScript::scenario());
    // Recorded once, in the first battle, and then used in both rows. This works because the
    // record is static and holds screen cells, not the slots of the side on which it was made.
    battle->setManAutoAction(1, 1, 0);
    battle->setPetAutoAction(BattleScript::kPetId, 1, 6, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ownSlot);
        BattleScript b = BattleScript::scenario();
        b.ownSlot = c.ownSlot;
        // Moves the hero and the pet to the side under test, the pet five slots away from its
        // master: slot 2 gives 7, slot 15 gives 10. The actor bytes of both expected frames follow
        // from this.
        for (auto& f : b.fighters) {
            if (f.roleId == BattleScript::kHeroId) f.slot = c.ownSlot;
            if (f.roleId == BattleScript::kPetId) f.slot = c.ownSlot <= 4 ? c.ownSlot + 5 : c.ownSlot - 5;
        }
        battle = start(b);
        ASSERT_TRUE(battle->canAutoAction());
        // Taken after the battle has started, so that frames from earlier rows are not counted
        // among the two expected here.
        const size_t before = peer.frames().size();
        battle->onClickAuto();
        eng::headless::step();
        std::vector<std::string> commands = sent(0x1203, before);
        const int pet = c.ownSlot <= 4 ? c.ownSlot + 5 : c.ownSlot - 5;
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_EQ(commands[0], command(1, c.ownSlot, 1, c.sentHero, 0));
        EXPECT_EQ(commands[1], command(1, pet, 1, c.sentPet, 0));
        BattleLayer::pkAutoAction->isActive = 0;  // the next battle starts by hand
    }
}

TEST_F(BattleAuto, ARecordOfAnotherPetIsDroppedAndAutoIsNotOffered) {
    BattleLayer* battle = start(BattleScript::scenario());
    battle->setManAutoAction(1, 0, 0);
    // 999 is not the id of the pet in the script. canAutoAction does more than answer: finding a
    // record for another pet, it frees the record too, so pkAutoAction must not be used afterwards
    // without a null check.
    battle->setPetAutoAction(999, 1, 0, 0);
    EXPECT_FALSE(battle->canAutoAction());
    EXPECT_EQ(BattleLayer::pkAutoAction, nullptr) << "dropped by the check";
    battle->setManAutoAction(1, 0, 0);
    battle->setPetAutoAction(999, 1, 0, 0);
    // Here the check is not called by hand: starting a battle has to drop the record on its own,
    // before the hero panel decides whether to offer the button.
    battle = start(BattleScript::scenario());
    EXPECT_EQ(BattleLayer::pkAutoAction, nullptr) << "dropped by the set-up";
    EXPECT_FALSE(showsAuto(battle));
    battle->onClickAuto();
    EXPECT_NE(battle->velmora_curPkState, BattleLayer::PK_STATE_AUTO);
    // Without a pet on the field the hero's command alone is enough.
    BattleScript alone = BattleScript::scenario();
    alone.fighters.erase(alone.fighters.begin() + 1);
    battle = start(alone);
    battle->setManAutoAction(1, 0, 0);
    // The panel is built when a round opens, so a round has to end after the command was recorded
    // before the button can appear.
    finishRound(battle);
    EXPECT_TRUE(showsAuto(battle));
}

TEST_F(BattleAuto, TheReturnToLoginForgetsTheRecord) {
    BattleLayer* battle = start(BattleScript::scenario());
    battle->setManAutoAction(1, 0, 0);
    ASSERT_NE(BattleLayer::pkAutoAction, nullptr);
    // The record survives from battle to battle, so the clean-up of the global game values has to
    // free it and set the pointer to null. Otherwise the next login would start with the old
    // command.
    Utils::unInitGameGlobalValues();
    EXPECT_EQ(BattleLayer::pkAutoAction, nullptr);
}

TEST_F(BattleAuto, TheTimeOutFiresAfter29999MsByTheState) {
    struct Case {
        // In states 0 and 1 the hero's command is still open, so both commands are sent. In 2, 3
        // and 6 only the pet's goes out, and in 4, 5 and 8 neither does and the state stays as it
        // was.
        int state;
        bool hero, pet;
    } cases[] = {{0, true, true},   {1, true, true},   {2, false, true}, {3, false, true},
                 {6, false, true},  {4, false, false}, {5, false, false}, {8, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        BattleLayer* battle = start(BattleScript::scenario());
        battle->velmora_pkSetActionState(c.state);
        // In state 1 a parameter is already chosen when the time runs out. The expected frames
        // carry 123 for the hero and for the pet alike; in the other states the parameter is 0.
        battle->curActionParam = c.state == 1 ? 123 : 0;  // an item's target choice
        const uint32_t now = tiq_getUptime();
        const size_t before = peer.frames().size();
        // The subtraction is done in uint32_t, so on a machine that has been up for less than 30
        // seconds it wraps round and does not go below zero.
        battle->roundStartTick = static_cast<int32_t>(now - 29999);
        battle->actionTimeOutCheck();
        battle->roundStartTick = static_cast<int32_t>(tiq_getUptime());  // no time-out from the frames that follow
        EXPECT_EQ(sent(0x1203, before).size(), 0u) << "29 999 ms";
        EXPECT_EQ(battle->velmora_curPkState, c.state);
        // One millisecond more than in the first half: 29999 has to send nothing and 30000 has to
        // send at once, which fixes the limit exactly.
        battle->roundStartTick = static_cast<int32_t>(tiq_getUptime() - 30000);
        battle->actionTimeOutCheck();
        battle->roundStartTick = static_cast<int32_t>(tiq_getUptime());
        std::vector<std::string> expected;
        const int param = c.state == 1 ? 123 : 0;
        if (c.hero) expected.push_back(command(1, 15, 1, 0, param));  // the first living enemy main fighter
        if (c.pet) expected.push_back(command(1, 10, 1, 0, param));
        // Comparing whole vectors checks the number and the order as well, hero before pet. For
        // states 4, 5 and 8 the expected vector is empty.
        EXPECT_EQ(sent(0x1203, before), expected);
        EXPECT_EQ(battle->velmora_curPkState, c.hero || c.pet ? BattleLayer::PK_STATE_WAIT_RESULT : c.state);
    }
    BattleScript watched = BattleScript::scenario();
    watched.watch = 1;
    BattleLayer* battle = start(watched);
    const size_t before = peer.frames().size();
    // Ten seconds past the limit, with a direct call and a further second of frames, so neither
    // the check itself nor the battle's own updates may send a command for a spectator.
    battle->roundStartTick = static_cast<int32_t>(tiq_getUptime() - 40000);
    battle->actionTimeOutCheck();
    eng::headless::advance(1);
    EXPECT_EQ(sent(0x1203, before).size(), 0u) << "never in a watched battle";
    EXPECT_EQ(BattleLayer::pkAutoAction, nullptr) << "timed-out commands are not recorded";
}

TEST_F(BattleAuto, TheHeartbeatGoesEvery60SecondsWhileTheResultIsAwaited) {
    BattleLayer* battle = start(BattleScript::scenario());
    // The 60 seconds count from entering this state, so the state is set before any frames are
    // stepped.
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_WAIT_RESULT);
    const size_t before = peer.frames().size();
    // 595 frames of 0.1 s make 59.5 s, just short of the first heartbeat. The 905 that follow
    // bring the total to 150 s, which takes in 60 and 120 but not 180, hence exactly two.
    eng::headless::stepFrames(595, 0.1f);
    EXPECT_EQ(sent(0x121B, before).size(), 0u);
    eng::headless::stepFrames(905, 0.1f);
    EXPECT_EQ(sent(0x121B, before), (std::vector<std::string>{heart(1), heart(1)})) << "at 60 s and 120 s";
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    // 70 seconds are longer than one interval, so a timer still running from the old state would
    // show up as a third heartbeat.
    eng::headless::advance(70, 0.1f);
    EXPECT_EQ(sent(0x121B, before).size(), 2u) << "a new state stops it";
    // Waits for a result again, which would normally bring a heartbeat within the next 61 seconds.
    // With the main role freed the timer must send nothing, and must cope with the role being
    // gone.
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_WAIT_RESULT);
    GlobalData::freeMainRole();
    eng::headless::advance(61, 0.1f);
    EXPECT_EQ(sent(0x121B, before).size(), 2u) << "nothing without a main role";
}
