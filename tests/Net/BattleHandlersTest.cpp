// Battles as the dispatcher drives them: the battle start builds the battle layer, rounds
// reach it whole or in parts, chat and the quick finish reach the open battle only.
#include <gtest/gtest.h>

#include <string>

#include "MapBattleFixture.h"
#include "Net/velmora_chat.h"
#include "Model/VelmoraBattleRole.h"
#include "Scene/BattleLayer.h"
#include "Scene/GameSceneGuideLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Tlv/Tlv_msgbox.h"
#include "Util/Utils.h"
#include "eng/Director.h"
#include "eng/Scene.h"

using mapfixture::BattleStart;
using mapfixture::fighter;
using mapfixture::kMeId;
using mapfixture::parse;
using mapfixture::skill;
using support::WireBytes;

namespace {
// Feeds encoded battle messages to the dispatcher and checks the battle layer they create or
// change on the map scene. A start message has to come first: rounds, chat bubbles and the quick
// finish need an open battle, and the last two must also name its id. Since a new start replaces
// the open layer, the layer is looked up again after each one. The player's own role, held in
// GlobalData, must exist for the fighters to be set up.
BattleLayer* battleOf(GameScene* scene) { return velmora_findBattleLayer(scene); }

// A common start: the player in slot 15, a pet in slot 10 and an opponent in slot 0. The three
// skill lists of the player are two skills, none and one, so an empty list sits between filled
// ones. Battle id 900 and round 3 come from the defaults of BattleStart.
BattleStart twoSides() {
    BattleStart b;
    b.fighters = {fighter(kMeId, 15, "me", {skill(50, "fire"), skill(51, "ice")}, {}, {skill(70, "heal")}),
                  fighter(200, 10, "pet"), fighter(300, 0, "foe")};
    return b;
}
} // namespace

TEST_F(MapBattleHandlers, BattleStartOpensTheLayerWithItsFightersBySlot) {
    eng::Director::getInstance()->runWithScene(scene->getScene());
    BattleStart b = twoSides();
    b.fighters.push_back(fighter(400, 25, "outside", {skill(1, "x")}));  // no such slot: dropped with its texts
    parse(0x1202, b.body());

    BattleLayer* battle = battleOf(scene.get());
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(battle->getParent(), scene.get());
    EXPECT_EQ(battle->getLocalZOrder(), 10);
    EXPECT_EQ(battle->getTag(), 100);
    EXPECT_EQ(battle->battleId, 900);
    EXPECT_EQ(battle->curRound, 3) << "the first command round does not advance the round";
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    // The player's slot is the one whose fighter carries the main role's id.
    EXPECT_EQ(battle->mySlot, 15);
    EXPECT_EQ(battle->myPetSlot, 10);

    const VelmoraBattleRole* mine = battle->getRoleByPos(15);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->roleId, kMeId);
    // The name comes with its length and is compared by it, so nothing here relies on a closing
    // zero.
    EXPECT_EQ(std::string(mine->getRoleName(), static_cast<size_t>(mine->getRoleNamelen())), "me");
    EXPECT_STREQ(mine->lookType, "m01");
    EXPECT_EQ(mine->values[1], 100) << "the maximum HP is the second of the role's values";
    ASSERT_EQ(mine->getSkillCount(0), 2);
    EXPECT_EQ(mine->getSkills(0)[1].skillId, 51);
    EXPECT_STREQ(mine->getSkills(0)[1].name, "ice");
    // An empty skill list is null, not an empty array, so callers must go by the count before they
    // index.
    EXPECT_EQ(mine->getSkills(1), nullptr);
    ASSERT_EQ(mine->getSkillCount(2), 1);
    EXPECT_EQ(mine->getSkills(2)[0].cost, 5);
    EXPECT_EQ(battle->getRoleByPos(10)->roleId, 200);
    EXPECT_EQ(battle->getRoleByPos(0)->roleId, 300);
    // An unfilled slot and a slot number out of range both give null.
    EXPECT_EQ(battle->getRoleByPos(1), nullptr);
    EXPECT_EQ(battle->getRoleByPos(25), nullptr);
}

TEST_F(MapBattleHandlers, BattleStartRefusedForAnotherLineOrWithoutAMapScene) {
    BattleStart other = twoSides();
    // A start that names another line than the player's must not open a battle.
    other.line = mapfixture::kLine + 1;
    parse(0x1202, other.body());
    EXPECT_EQ(battleOf(scene.get()), nullptr);

    std::string body = twoSides().body();
    scene.reset();
    // Dropping the fixture's reference is not enough while the autorelease pool may hold another.
    // The pool is drained so that the scene is really destroyed, and the next check confirms it.
    eng::AutoreleasePool::instance().drain();
    ASSERT_EQ(GameScene::curGameScene, nullptr);
    parse(0x1202, body);  // decoded, then freed whole
}

TEST_F(MapBattleHandlers, ANewBattleClosesTheOpenOneOnceWithTheBoxesWindowsAndPendingRound) {
    eng::Director::getInstance()->runWithScene(scene->getScene());
    parse(0x1202, twoSides().body());
    // The reference keeps the old layer alive after it leaves the scene. Its parent can then still
    // be read, and its address cannot be reused for the second layer, which would spoil the
    // comparison of the two.
    eng::RefPtr<BattleLayer> first = battleOf(scene.get());
    ASSERT_NE(first.get(), nullptr);
    Tlv_msgbox::show("box");
    eng::Node* window = eng::Node::create();
    scene->getScene()->addChild(window, 0, 1005);
    // The header alone does not complete a round, so it stays pending until its parts arrive or a
    // new battle drops it.
    parse(0x1218, mapfixture::roundHeader(900, 3, {mapfixture::stateLeave(1)}, {}, 0));
    ASSERT_NE(velmora_getPendingPkRound(), nullptr);

    BattleStart next = twoSides();
    next.battleId = 901;
    parse(0x1202, next.body());
    BattleLayer* second = battleOf(scene.get());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.get());
    EXPECT_EQ(first->getParent(), nullptr) << "the old battle is off the scene";
    EXPECT_EQ(second->battleId, 901);
    EXPECT_EQ(second->getLocalZOrder(), 10);
    int tagged = 0;
    // Each match adds 1. Looking up the tag would find one layer even if the old one were still
    // there; the sum shows that there is exactly one.
    for (eng::Node* c : scene->getChildren()) tagged += c->getTag() == GameScene::kBattleLayerTag;
    EXPECT_EQ(tagged, 1);
    EXPECT_EQ(Tlv_msgbox::curMsgbox, nullptr);
    EXPECT_EQ(scene->getScene()->getChildByTag(1005), nullptr);
    EXPECT_EQ(velmora_getPendingPkRound(), nullptr) << "the half-assembled round is dropped";
}

TEST_F(MapBattleHandlers, AWholeRoundIsPlayedByTheOpenBattleOnly) {
    std::string r = mapfixture::round(900, 7, {mapfixture::stateChange(0, 8, 0, 0)},
                                      {mapfixture::attack(15, "", 50, "fire", {{0, 1}})}, {}, 0);
    // The same bytes are sent before and after the battle opens, so the missing battle is the sole
    // reason the first message has no effect.
    parse(0x1206, r);  // no battle: not read
    parse(0x1202, twoSides().body());
    BattleLayer* battle = battleOf(scene.get());
    ASSERT_NE(battle, nullptr);
    parse(0x1206, r);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PLAYING);
    // The round number is taken from the message: the battle started in round 3 and jumps to 7.
    EXPECT_EQ(battle->curRound, 7);
    ASSERT_NE(battle->getCurPkRoundAttack(), nullptr);
    EXPECT_EQ(battle->getCurPkRoundAttack()->attackCount, 1);
    EXPECT_EQ(battle->getCurPkRoundAttack()->attacks[0].targets[0].result, 1);

    // A round that is one byte short must be refused before the held round is freed, or the layer
    // would lose what it is playing.
    parse(0x1206, r.substr(0, r.size() - 1));  // cut: dropped, the round held stays
    EXPECT_EQ(battle->getCurPkRoundAttack()->round, 7);
    parse(0x1206, mapfixture::round(900, 8, {}, {}, {}, 1));
    EXPECT_EQ(battle->getCurPkRoundAttack()->round, 8) << "the previous round is freed and replaced";
    EXPECT_EQ(battle->getCurPkRoundAttack()->battleOver, 1);
}

TEST_F(MapBattleHandlers, ChatAndQuickFinishReachOnlyTheBattleAndRoundTheyName) {
    parse(0x1202, twoSides().body());
    BattleLayer* battle = battleOf(scene.get());
    ASSERT_NE(battle, nullptr);
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    parse(0x1206, mapfixture::round(900, 3, {}, {mapfixture::attack(15, "", 1, "", {}), mapfixture::attack(0, "", 1, "", {})}, {}, 0));

    struct Case {
        // The matching row comes last, because it raises the count to 100 and the rows before it
        // expect 0. Round 259 equals 3 in its low 8 bits (259 - 256 = 3), so the comparison has to
        // use the full 32-bit number.
        const char* name;
        int battleId, round;
        bool finishes;
    } cases[] = {
        {"other battle", 901, 3, false}, {"other round", 900, 4, false}, {"round 259 is not 3", 900, 259, false},
        {"both match", 900, 3, true},
    };
    for (auto& c : cases) {
        parse(0x1216, WireBytes().i32(c.battleId).i32(c.round));
        EXPECT_EQ(battle->getQuickPlayCount(), c.finishes ? 100 : 0) << c.name;
    }

    auto chat = [](int battleId, int slot, int channel, const std::string& text) {
        return WireBytes().i32(battleId).i32(slot).i32(channel).str32("名字").str32(text).str();
    };
    parse(0x120A, chat(901, 15, 3, "other battle"));
    EXPECT_EQ(battle->getRoleByPos(15)->chatText, nullptr);
    parse(0x120A, chat(900, 15, 3, "scene"));
    ASSERT_NE(battle->getRoleByPos(15)->chatText, nullptr);
    EXPECT_EQ(std::string(battle->getRoleByPos(15)->chatText, 5), "scene");
    parse(0x120A, chat(900, 10, 5, "team"));
    EXPECT_EQ(std::string(battle->getRoleByPos(10)->chatText, 4), "team");
    // Channel 0 makes no bubble, but the line still goes into the message store, where the loop
    // below finds it.
    parse(0x120A, chat(900, 0, 0, "world"));
    EXPECT_EQ(battle->getRoleByPos(0)->chatText, nullptr) << "only the scene and team channels make a bubble";
    struct Line {
        int channel;
        std::string text;
    } lines[] = {{3, "名字scene"}, {5, "名字team"}, {0, "名字world"}};
    for (auto& l : lines) {
        int size = 0;
        // Channel 3 returns the scene line alone, so the text sent for battle 901 was not stored
        // either. The returned buffer belongs to the caller.
        char* stored = velmora_readAllMessageByType(l.channel, 20, &size);
        ASSERT_NE(stored, nullptr) << l.channel;
        EXPECT_STREQ(stored, l.text.c_str()) << "one line of name and text";
        VELMORA_FREE(stored);
    }
    parse(0x120A, chat(900, 25, 3, "slot 25"));  // no such slot: both texts freed
    parse(0x120A, chat(900, 1, 3, "empty slot"));
    std::string cut = chat(900, 15, 3, "cut");
    parse(0x120A, cut.substr(0, cut.size() - 1));  // name read, text short: freed
    // Neither the cut message nor the ones for unusable slots may disturb the bubble shown before.
    EXPECT_EQ(std::string(battle->getRoleByPos(15)->chatText, 5), "scene");
}

TEST_F(MapBattleHandlersOnline, CommandRoundsReportTheFinishedRoundAndAdvanceIt) {
    BattleStart b = twoSides();
    // 255 is the largest 8-bit round, so the next one wraps to 0.
    b.round = 255;
    parse(0x1202, b.body());
    BattleLayer* battle = velmora_findBattleLayer(scene.get());
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(framesSettled(), 0u) << "the first round reports nothing";
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    battle->startNewActionRound(false);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    EXPECT_EQ(battle->curRound, 0) << "wraps at 256";
    auto frames = framesAfter(0, 1);
    ASSERT_EQ(frames.size(), 1u);
    // The length 11 is 2 for the message number, 4 for the battle id, 1 for the round and 4 for
    // the role id. The round sent is 255, the one just finished, so it must be read before the
    // counter moves on.
    EXPECT_TRUE(frames[0] == WireBytes().i32(11).u16(0x1213).i32(900).u8(255).i32(kMeId).str());

    BattleStart watched = twoSides();
    watched.watch = 1;
    parse(0x1202, watched.body());
    // The second start replaced the layer, so the old pointer must not be used any more.
    battle = velmora_findBattleLayer(scene.get());
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WATCHING);
    battle->startNewActionRound(false);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WATCHING);
    EXPECT_EQ(battle->curRound, 4) << "a watched battle counts its rounds";
    // The count is still 1, from the report of the first battle.
    EXPECT_EQ(framesSettled(), 1u) << "and reports none";
}

// From state 0 the pet decides the next step: 2 with one, 4 without. From the other states tested
// the call changes nothing, so a late or repeated call cannot skip a step.
TEST_F(MapBattleHandlers, PetChoiceGoesOnOnlyFromTheHeroPanel) {
    struct Case {
        const char* name;
        bool pet;
        int from, to;
    } cases[] = {
        {"with a pet", true, 0, 2}, {"without a pet", false, 0, 4}, {"not in the hero panel", true, 1, 1},
        {"waiting", false, 4, 4},
    };
    for (auto& c : cases) {
        BattleStart b;
        b.fighters = {fighter(kMeId, 15, "me")};
        if (c.pet) b.fighters.push_back(fighter(200, 10, "pet"));
        parse(0x1202, b.body());
        BattleLayer* battle = battleOf(scene.get());
        ASSERT_NE(battle, nullptr);
        // The start leaves the battle in a state of its own, so the state under test is set by
        // hand.
        battle->velmora_pkSetActionState(c.from);
        battle->doAfterSelectPet();
        EXPECT_EQ(battle->velmora_curPkState, c.to) << c.name;
    }
}

TEST_F(MapBattleHandlers, WithoutAMainRoleNoFighterIsSetUp) {
    // The role is freed before the message arrives. The layer still opens, but the slots stay
    // empty, so code that finds a battle must still check getRoleByPos for null.
    GlobalData::freeMainRole();
    parse(0x1202, twoSides().body());
    BattleLayer* battle = battleOf(scene.get());
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(battle->getRoleByPos(15), nullptr);
    EXPECT_EQ(battle->getRoleByPos(0), nullptr);
}

TEST_F(MapBattleHandlers, BattleStartRemovesTheNewPlayerStory) {
    eng::Director::getInstance()->runWithScene(scene->getScene());
    GameSceneUILayer* ui = scene->getUILayer();
    ui->addChild(GameSceneGuideLayer::create(), 9, GameSceneUILayer::kStoryTag);
    // Checked beforehand, so that the null after the start means the story was removed and not
    // that it was never found.
    ASSERT_NE(ui->getGuideLayer(), nullptr);
    parse(0x1202, twoSides().body());
    EXPECT_EQ(ui->getGuideLayer(), nullptr);
    EXPECT_EQ(ui->getChildByTag(GameSceneUILayer::kStoryTag), nullptr);
    EXPECT_NE(battleOf(scene.get()), nullptr);
}
