// Playing a round result on the battle screen: the fighters' state changes (numbers, bars,
// loops, removal, arrival) and every kind of action on its timeline, to the end of the
// round, on the fake clock.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Model/VelmoraBattleRole.h"
#include "Net/velmora_chat.h"
#include "Scene/BattleLayer.h"
#include "Scene/GameScene.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/AnimationRole.h"
#include "Util/Utils.h"
#include "eng/Log.h"
#include "eng/SceneGraphDump.h"
#include "gui/QNClipSprite.h"
#include "gui/QNHealthBar.h"
#include "gui/QNLableTTF.h"
#include "support/BattleHarness.h"
#include "support/ShownTexts.h"

using support::BattleFighter;
using support::BattleHarness;
using support::BattleRound;
using support::BattleScript;
using support::RoundAction;
using support::RoundState;

namespace {

struct Shown {
    std::string text;
    eng::Color3B colour;
    eng::Vec2 at;
};

// The floating numbers on the battle layer.
std::vector<Shown> numbers(BattleLayer* battle) {
    std::vector<Shown> out;
    for (eng::Node* c : battle->getChildren())
        if (auto* l = dynamic_cast<QNLableTTF*>(c); l && c->getLocalZOrder() == BattleLayer::kLabelZ)
            out.push_back({l->getString(), l->getColor(), l->getPosition()});
    return out;
}

// The floating number showing `text`, null when none does.
QNLableTTF* numberShowing(BattleLayer* battle, const std::string& text) {
    for (eng::Node* c : battle->getChildren())
        if (auto* l = dynamic_cast<QNLableTTF*>(c); l && c->getLocalZOrder() == BattleLayer::kLabelZ && l->getString() == text)
            return l;
    return nullptr;
}

// Effects by name on a node (a fighter, or the layer's whole-side effects).
int effects(eng::Node* on, const std::string& name, bool* flipped = nullptr, int* z = nullptr) {
    int n = 0;
    if (!on) return 0;
    for (eng::Node* c : on->getChildren()) {
        auto* a = dynamic_cast<AnimationRole*>(c);
        auto* data = a ? static_cast<const char*>(c->getUserData()) : nullptr;
        if (!data || name != data) continue;
        ++n;
        if (z) *z = c->getLocalZOrder();
        if (flipped && a->getSprite()) *flipped = a->getSprite()->isFlippedX();
    }
    return n;
}

int barPercent(VelmoraBattleRole* f, int tag) {
    auto* bar = dynamic_cast<QNHealthBar*>(f->getChildByTag(tag));
    return bar && bar->getFill() ? bar->getFill()->getPercent() : -1;
}

// Runs frames until the condition holds; the seconds it took, or -1 after `limit` seconds.
template <class Pred>
float stepUntil(Pred done, float limit = 5) {
    int frames = 0;
    while (!done()) {
        if (frames > static_cast<int>(limit * 60)) return -1;
        eng::headless::step();
        ++frames;
    }
    return static_cast<float>(frames) / 60;
}

bool near(eng::Vec2 a, eng::Vec2 b, float slack = 0.5f) {
    return std::abs(a.x - b.x) <= slack && std::abs(a.y - b.y) <= slack;
}

// Grid points of the scenario's cells (the player stands on side B: slot = cell).
const eng::Vec2 kCell0{300, 384}, kCell1{238, 346}, kCell3{114, 270}, kCell5{380, 339}, kCell6{318, 301},
    kCell7{256, 263}, kCell10{756, 195}, kCell12{632, 119}, kCell13{570, 81}, kCell15{836, 150};

class BattleStates : public BattleHarness {
protected:
    BattleLayer* open() { return start(BattleScript::scenario()); }
    // A round whose only action (a defence by the hero) carries the changes; applied at once.
    BattleLayer* apply(const std::vector<std::string>& changes, int type = 3) {
        BattleLayer* battle = this->battle();
        BattleRound r;
        r.actions = {{15, "", type, "", {{15, 1}}, changes}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        return battle;
    }
};
using BattlePlayback = BattleStates;

} // namespace

// ---- state changes ------------------------------------------------------------------------

TEST_F(BattleStates, AnUpdateShowsTheHpDifferenceAndSetsBarsAndMp) {
    struct Case {
        const char* name;
        unsigned fromHp;
        int64_t toHp;
        std::vector<std::string> texts;  // the numbers shown
        eng::Color3B colour;
        eng::Vec2 at;  // from the fighter's grid point (836, 150)
        int hpPercent;
    } cases[] = {
        {"same HP: no number", 800, 800, {}, {}, {}, 80},
        {"120 to 0: red -120 100 px up", 120, 0, {"-120"}, {255, 0, 0}, {836, 250}, 0},
        {"50 to 80: cyan 30 on the point", 50, 80, {"30"}, {0, 255, 255}, {836, 150}, 8},
        {"0xFFFFFFFF is -1", 50, 0xFFFFFFFF, {"-51"}, {255, 0, 0}, {836, 250}, 1},
        {"the difference is taken in 64 bits", 0x7FFFFFFF, 0x80000000, {"-4294967295"}, {255, 0, 0}, {836, 250}, 1},
        {"and healing likewise", 0x80000000, 0x7FFFFFFF, {"4294967295"}, {0, 255, 255}, {836, 150}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleScript b = BattleScript::scenario();
        b.fighters[0].hp = c.fromHp;
        BattleLayer* battle = start(b);
        ASSERT_NE(battle, nullptr);
        VelmoraBattleRole* hero = battle->getRoleByPos(15);
        apply({RoundState::change(15, 0, c.toHp, 77)});
        std::vector<std::string> texts;
        for (const Shown& s : numbers(battle)) {
            texts.push_back(s.text);
            EXPECT_EQ(s.colour, c.colour);
            EXPECT_TRUE(near(s.at, c.at)) << s.at.x << "," << s.at.y;
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(hero->getCurPkBlood(), static_cast<int32_t>(c.toHp));
        EXPECT_EQ(barPercent(hero, VelmoraBattleRole::kHpBarTag), c.hpPercent);
        EXPECT_EQ(hero->getCurPkSprit(), 77) << "MP changes whatever the HP does";
        EXPECT_EQ(barPercent(hero, VelmoraBattleRole::kMpBarTag), 38);
    }
}

TEST_F(BattleStates, NumbersFloatAndGoAway) {
    BattleScript b = BattleScript::scenario();
    b.fighters[0].hp = 120;
    b.fighters[1].hp = 50;
    BattleLayer* battle = start(b);
    apply({RoundState::change(15, 0, 0, 30), RoundState::change(10, 0, 80, 50)});
    ASSERT_EQ(numbers(battle).size(), 2u);
    QNLableTTF* damage = numberShowing(battle, "-120");
    QNLableTTF* healing = numberShowing(battle, "30");
    ASSERT_TRUE(damage && healing);
    eng::RefPtr<QNLableTTF> keep(damage);
    EXPECT_FLOAT_EQ(damage->getScaleX(), 0.1f);
    EXPECT_FLOAT_EQ(damage->getScaleY(), 0.1f);
    EXPECT_FLOAT_EQ(healing->getScaleX(), 0.975f);
    EXPECT_FLOAT_EQ(healing->getScaleY(), 0.75f);
    eng::headless::stepFrames(6);
    EXPECT_NEAR(damage->getScaleX(), 1.95f, 0.01f) << "grown in 0.1 s";
    EXPECT_NEAR(damage->getScaleY(), 1.5f, 0.01f);
    eng::headless::stepFrames(6);
    EXPECT_NEAR(damage->getScaleX(), 0.975f, 0.01f) << "and shrunk in the next 0.1 s";
    EXPECT_NEAR(damage->getScaleY(), 0.75f, 0.01f);
    eng::headless::advance(0.45f);  // the damage grows and shrinks, then waits 0.5 s
    ASSERT_EQ(numbers(battle).size(), 2u);
    for (const Shown& s : numbers(battle)) {
        if (s.text == "-120") EXPECT_TRUE(near(s.at, kCell15 + eng::Vec2(0, 100))) << "still in place";
        else EXPECT_GT(s.at.y, kCell10.y + 30) << "the healing rises all the time";
    }
    eng::headless::advance(0.4f);
    ASSERT_EQ(numbers(battle).size(), 1u) << "healing lasts 1.0 s";
    EXPECT_EQ(numbers(battle)[0].text, "-120");
    EXPECT_GT(numbers(battle)[0].at.y, kCell15.y + 100 + 20) << "and then the damage rises";
    eng::headless::advance(0.1f);
    EXPECT_TRUE(near(damage->getPosition(), kCell15 + eng::Vec2(0, 100 + 36), 1.5f))
        << "40 px in 0.5 s: 36 px at 1.15 s, " << damage->getPosition().y;
    eng::headless::advance(0.1f);
    EXPECT_TRUE(numbers(battle).empty()) << "damage lasts 1.2 s";
}

TEST_F(BattleStates, StatusFlagsStartAndStopLoopsOnlyWhenTheyChange) {
    BattleLayer* battle = open();
    VelmoraBattleRole* foe = battle->getRoleByPos(0);
    apply({RoundState::change(0, 1 | 32, 100, 50)});
    ASSERT_EQ(effects(foe, "l_sealLoop"), 1);
    ASSERT_EQ(effects(foe, "f_addAttackLoop"), 1);
    eng::Node* seal = nullptr;
    for (eng::Node* c : foe->getChildren())
        if (c->getUserData() && std::string(static_cast<const char*>(c->getUserData())) == "l_sealLoop") seal = c;
    eng::headless::advance(1);
    apply({RoundState::change(0, 1 | 32, 90, 50)});
    EXPECT_EQ(effects(foe, "l_sealLoop"), 1);
    bool same = false;
    for (eng::Node* c : foe->getChildren()) same |= c == seal;
    EXPECT_TRUE(same) << "unchanged flags leave the running loop alone";
    apply({RoundState::change(0, 32, 90, 50)});
    EXPECT_EQ(effects(foe, "l_sealLoop"), 0);
    EXPECT_EQ(effects(foe, "f_addAttackLoop"), 1);
}

TEST_F(BattleStates, CaughtOrFledFightersFadeOutInPlace) {
    for (int type : {5, 6, 7, 8}) {
        SCOPED_TRACE(type);
        BattleLayer* battle = open();
        VelmoraBattleRole* pet = battle->getRoleByPos(6);
        BattleRound r;
        r.actions = {{15, "", type, "", {}, {RoundState::leave(6)}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        ASSERT_EQ(battle->getRoleByPos(6), pet);
        eng::headless::stepFrames(11);
        EXPECT_TRUE(near(pet->getPosition(), kCell6)) << "no move";
        EXPECT_GT(pet->getBodyNode()->getScaleX(), 1.2f);
        EXPECT_LT(pet->getBodyNode()->getOpacity(), 128);
        EXPECT_TRUE(numbers(battle).empty()) << "no number for a fade";
        eng::headless::stepFrames(2);
        EXPECT_EQ(battle->getRoleByPos(6), nullptr) << "gone after 0.2 s";
    }
}

TEST_F(BattleStates, OtherRemovalsShowTheLostHpAndSpinToTheSeededEdge) {
    // The random source is reseeded from the clock: pick clocks whose first draw falls in
    // each half.
    auto draws = [](unsigned seed) {
        srand48(static_cast<long>(seed));
        double r1 = static_cast<double>(lrand48()) / 2147483648.0;
        double r2 = static_cast<double>(lrand48()) / 2147483648.0;
        return std::pair{r1, r2};
    };
    unsigned low = 0, high = 0;
    for (unsigned s = 1; (!low || !high) && s < 1000; ++s) {
        if (draws(s).first < 0.5) {
            if (!low) low = s;
        } else if (!high) {
            high = s;
        }
    }
    ASSERT_TRUE(low && high);
    static unsigned fixed = 0;
    struct Case {
        const char* name;
        int slot;
        unsigned seed;
        eng::Vec2 grid;
        int side;  // 1 upper left, 5 lower right
    } cases[] = {{"upper side, r1 below one half", 0, low, kCell0, 1},
                 {"upper side, r1 from one half", 0, high, kCell0, 1},
                 {"lower side, r1 below one half", 10, low, kCell10, 5},
                 {"lower side, r1 from one half", 10, high, kCell10, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleLayer* battle = open();
        VelmoraBattleRole* f = battle->getRoleByPos(c.slot);
        const int hp = f->getCurPkBlood();
        fixed = c.seed;
        tiq_setUptimeSource([] { return fixed; });
        apply({RoundState::leave(c.slot)});
        tiq_setUptimeSource(&support::frameClockMillis);
        auto [r1, r2] = draws(c.seed);
        // The edge point of the table: upper side to the top or the left edge, lower side to
        // the bottom or the right edge.
        eng::Vec2 edge = c.side == 1 ? (r1 < 0.5 ? eng::Vec2(float(r2 * c.grid.x), 540) : eng::Vec2(0, float(540 + r2 * c.grid.y)))
                                     : (r1 < 0.5 ? eng::Vec2(float(960 - r2 * c.grid.x), 0) : eng::Vec2(960, float(r2 * c.grid.y)));
        ASSERT_EQ(numbers(battle).size(), 1u);
        EXPECT_EQ(numbers(battle)[0].text, "-" + std::to_string(hp)) << "the rest of its HP";
        EXPECT_EQ(barPercent(f, VelmoraBattleRole::kHpBarTag), 0);
        eng::RefPtr<VelmoraBattleRole> keep(f);
        eng::headless::stepFrames(15);
        EXPECT_NE(f->getRotation(), 0.0f) << "it turns while it moves";
        EXPECT_NEAR(f->getRotation(), 180, 1) << "half of the full turn in half of 0.5 s";
        eng::headless::stepFrames(15);
        EXPECT_TRUE(near(f->getPosition(), edge, 1)) << f->getPosition().x << "," << f->getPosition().y;
        eng::headless::step();
        EXPECT_EQ(battle->getRoleByPos(c.slot), nullptr);
        EXPECT_EQ(f->getParent(), nullptr);
    }
}

TEST_F(BattleStates, AJoiningFighterStandsOnItsSlotWithBarsLoopsAndSkills) {
    BattleLayer* battle = open();
    VelmoraBattleRole* before = battle->getRoleByPos(6);
    apply({RoundState::join(7, "rzv", "新宠", 1, 300, 150, 80, 20, {{60, "封印", "jn_ice.png", 15}}),
           RoundState::join(16, "xzv", "援军", 0, 100, 100, 10, 10),
           RoundState::join(6, "mzn", "替身"),  // an occupied slot: the old fighter goes first
           RoundState::join(25, "mzn", "界外"), RoundState::unknown(9)});
    struct Case {
        int slot;
        eng::Vec2 at;
        int face;
    } cases[] = {{7, kCell7, 1}, {16, {774, 112}, 5}, {6, kCell6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        VelmoraBattleRole* f = battle->getRoleByPos(c.slot);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->roleId, 0);
        EXPECT_EQ(f->getPosition(), c.at);
        EXPECT_EQ(f->direction, c.face) << "facing the other side";
        EXPECT_EQ(f->getLocalZOrder(), 540 - static_cast<int>(c.at.y));
        EXPECT_NE(f->getChildByTag(VelmoraBattleRole::kHpBarTag), nullptr);
        EXPECT_NE(f->getChildByTag(VelmoraBattleRole::kMpBarTag), nullptr);
    }
    VelmoraBattleRole* pet = battle->getRoleByPos(7);
    EXPECT_STREQ(pet->lookType, "rzv");
    EXPECT_EQ(std::string(pet->getRoleName(), static_cast<size_t>(pet->getRoleNamelen())), "新宠");
    EXPECT_EQ(pet->getCurPkBlood(), 150);
    EXPECT_EQ(barPercent(pet, VelmoraBattleRole::kHpBarTag), 50);
    EXPECT_EQ(effects(pet, "l_sealLoop"), 1);
    ASSERT_EQ(pet->getSkillCount(0), 1);
    EXPECT_EQ(pet->getSkills(0)[0].skillId, 60);
    EXPECT_EQ(pet->getSkillCount(2), 0);
    EXPECT_NE(battle->getRoleByPos(6), before);
    int tagged6 = 0;
    for (eng::Node* c : battle->getChildren()) tagged6 += c->getTag() == 6;
    EXPECT_EQ(tagged6, 1) << "one fighter per slot";
    EXPECT_EQ(battle->getRoleByPos(25), nullptr);
    // The round's entries gave their texts away; freeing the round frees nothing twice.
    const Velmora_RoundState& e = battle->getCurPkRoundAttack()->attacks[0].states[0];
    EXPECT_EQ(e.look, nullptr);
    EXPECT_EQ(e.name, nullptr);
    EXPECT_EQ(e.skills1, nullptr);
}

TEST_F(BattleStates, AnActionsChangesApplyOnce) {
    BattleLayer* battle = open();
    BattleRound r;
    r.actions = {{0, "", 1, "", {{15, 1}}, {RoundState::change(15, 0, 700, 30)}},
                 {1, "", 1, "", {{15, 1}}, {RoundState::change(15, 0, 600, 30)}}};
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    play(r);
    eng::headless::advance(0.5f);
    battle->updateCurRoleState(0);  // as a quick play would, before the delayed application
    ASSERT_EQ(numbers(battle).size(), 1u);
    EXPECT_EQ(numbers(battle)[0].text, "-100");
    battle->getRoleByPos(15)->updateCurPkBlood(650);  // a second application would show
    eng::headless::advance(0.6f);                     // the delayed application comes
    EXPECT_EQ(numbers(battle).size(), 1u);
    EXPECT_EQ(battle->getRoleByPos(15)->getCurPkBlood(), 650);
    battle->updateCurRoleState(-1);
    battle->updateCurRoleState(2);
    EXPECT_EQ(battle->getRoleByPos(15)->getCurPkBlood(), 650);
}

// ---- playback ---------------------------------------------------------------------------

TEST_F(BattlePlayback, APhysicalAttackRunsStrikesAndComesBack) {
    struct Case {
        const char* name;
        int ownSlot;      // 15: slot = cell; 2: the sides mirror
        int actor, target;
        eng::Vec2 from, stop;  // the actor's cell and where it strikes
    } cases[] = {
        {"target in cell 3: right of it", 15, 15, 3, kCell15, {214, 213}},
        {"target in cell 13: left of it", 15, 3, 13, kCell3, {470, 137}},
        {"target in cell 9, the last of the upper side: right of it", 15, 15, 9, kCell15, {232, 130}},
        {"target in cell 10, the first of the lower side: left of it", 15, 3, 10, kCell3, {656, 251}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleScript b;
        b.fighters = {{1, 15, "xzn", "me"}, {2, 3, "rzn", "a"}, {3, 13, "mzv", "b"}, {4, 9, "rzv", "c"}, {5, 10, "xzv", "d"}};
        BattleLayer* battle = start(b);
        VelmoraBattleRole* actor = battle->getRoleByPos(c.actor);
        VelmoraBattleRole* target = battle->getRoleByPos(c.target);
        const int face = actor->direction;
        BattleRound r;
        r.actions = {{c.actor, "", 1, "", {{c.target, 1}}, {RoundState::change(c.target, 0, 40, 50)}},
                     {c.target, "", 0, "", {}, {}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        eng::headless::stepFrames(18);
        EXPECT_TRUE(near(actor->getPosition(), c.stop)) << actor->getPosition().x << "," << actor->getPosition().y;
        EXPECT_EQ(actor->getLocalZOrder(), 540 - static_cast<int>(c.stop.y)) << "drawn by where it stands";
        EXPECT_EQ(target->getBodyNode()->getColor(), eng::Color3B(255, 128, 128)) << "tinted when struck";
        eng::headless::stepFrames(41);  // 0.983 s
        EXPECT_TRUE(numbers(battle).empty());
        EXPECT_EQ(target->getCurPkBlood(), 100);
        eng::headless::stepFrames(1);  // 1.0 s
        EXPECT_EQ(target->getCurPkBlood(), 40) << "the changes apply 0.7 s after the arrival";
        ASSERT_EQ(numbers(battle).size(), 1u);
        EXPECT_EQ(effects(target, "a_physical"), 1) << "and the hit plays";
        // When the strike (1.2 s in the fixture's look) ends, the actor turns and runs back.
        const float strike = stepUntil([&] { return actor->direction != face; });
        EXPECT_NEAR(strike, 0.5f, 0.05f) << "the strike began at 0.3 s and lasts 1.2 s";
        EXPECT_EQ(target->getBodyNode()->getColor(), eng::Color3B(255, 255, 255)) << "tinted until the turn back";
        eng::headless::stepFrames(17);
        EXPECT_NE(actor->getPosition(), c.from);
        eng::headless::step();
        EXPECT_EQ(actor->getPosition(), c.from) << "back in 0.3 s";
        EXPECT_EQ(actor->direction, face) << "facing as before";
        EXPECT_EQ(actor->getLocalZOrder(), 540 - static_cast<int>(c.from.y));
        eng::headless::stepFrames(29);
        EXPECT_EQ(battle->getCurAttackIndex(), 1);
        eng::headless::step();
        EXPECT_EQ(battle->getCurAttackIndex(), 2) << "the next step 0.5 s after the actor is back";
    }
}

TEST_F(BattlePlayback, ADodgeStepsAsideAndBackAndStillHurts) {
    struct Case {
        int target;
        eng::Vec2 cell;
        float side;
    } cases[] = {{15, kCell15, 40}, {0, kCell0, -40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        BattleLayer* battle = open();
        VelmoraBattleRole* t = battle->getRoleByPos(c.target);
        BattleRound r;
        r.actions = {{c.target == 15 ? 1 : 15, "", 1, "", {{c.target, 2}}, {}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        eng::headless::stepFrames(18 + 12);
        EXPECT_TRUE(near(t->getPosition(), c.cell + eng::Vec2(c.side, 0)));
        EXPECT_EQ(t->getBodyNode()->getCurrentAction(), c.target == 15 ? "hurt_2" : "hurt_1");
        EXPECT_EQ(t->getBodyNode()->getColor(), eng::Color3B(255, 255, 255)) << "not tinted";
        eng::headless::stepFrames(27);
        EXPECT_TRUE(near(t->getPosition(), c.cell + eng::Vec2(c.side, 0))) << "it waits 0.5 s aside";
        eng::headless::stepFrames(3 + 12);
        EXPECT_TRUE(near(t->getPosition(), c.cell));
        eng::headless::advance(0.2f);
        EXPECT_EQ(effects(t, "a_physical"), 0) << "no hit on a dodge";
    }
}

TEST_F(BattlePlayback, TheStrikeSoundsByTheLook) {
    struct Case {
        const char* look;
        const char* sound;
    } cases[] = {{"xzn", "attack_jian.mp3"}, {"xzv", "attack_jian.mp3"}, {"rzn", "attack_dao.mp3"},
                 {"rzv", "attack_dao.mp3"},  {"mzn", "attack_cui.mp3"},  {"mzv", "attack_cui.mp3"},
                 {"bigfoe", "attack_npc.mp3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        BattleScript b = BattleScript::scenario();
        b.fighters[2].look = c.look;  // enemy 0
        BattleLayer* battle = start(b);
        BattleRound r;
        r.actions = {{0, "", 1, "", {{15, 0}}, {}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        const size_t before = soundCount();
        play(r);
        eng::headless::stepFrames(19);
        EXPECT_EQ(soundsFrom(before), std::vector<std::string>{c.sound});
    }
}

TEST_F(BattlePlayback, AMessageActionShowsATextOnlyForTheOwnFightersThenPauses) {
    struct Case {
        int actor;
        bool toast;
    } cases[] = {{15, true}, {10, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.actor);
        BattleLayer* battle = open();
        BattleRound r;
        r.actions = {{c.actor, "加油", 1, "", {{0, 1}}, {RoundState::change(0, 0, 10, 50)}}, {0, "", 0, "", {}, {}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        EXPECT_EQ(testsupport::shows(testsupport::toastText(), "加油"), c.toast);
        EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), 10) << "applied at once";
        eng::headless::advance(0.95f);
        EXPECT_EQ(battle->getCurAttackIndex(), 1);
        eng::headless::advance(0.1f);
        EXPECT_EQ(battle->getCurAttackIndex(), 2);
        eng::headless::advance(5);
    }
}

TEST_F(BattlePlayback, PlainTypesWaitHalfASecondAndTypeZeroAppliesNothing) {
    struct Case {
        int type;
        bool applied;
    } cases[] = {{0, false}, {3, true}, {5, true}, {6, true}, {2, true}, {42, true}, {255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        BattleLayer* battle = open();
        BattleRound r;
        r.actions = {{15, "", c.type, "", {{0, 1}}, {RoundState::change(0, 0, 10, 50)}}, {0, "", 0, "", {}, {}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), c.applied ? 10 : 100);
        EXPECT_EQ(battle->getRoleByPos(15)->getPosition(), kCell15) << "nothing moves";
        eng::headless::advance(0.45f);
        EXPECT_EQ(battle->getCurAttackIndex(), 1);
        eng::headless::advance(0.1f);
        EXPECT_EQ(battle->getCurAttackIndex(), 2) << "on after 0.5 s";
        eng::headless::advance(1);
        EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION) << "the round ends";
    }
}

TEST_F(BattlePlayback, SkillEffectsFollowTheTableAndTheTargetCount) {
    struct Case {
        const char* name;
        int actor, type, targets;
        std::vector<std::string> single;  // on every target
        int behindFirst;                   // z of the first single effect
        const char* whole;                 // whole-side effect, at cell 12 or 7
        eng::Vec2 wholeAt;
        bool hurt;
        std::vector<std::string> sounds;   // of one target's effects (whole-side last)
    } cases[] = {
        {"51 on 3: single thunder", 15, 51, 3, {"a_singleThunder"}, 0, nullptr, {}, true, {"a_singleThunder.mp3"}},
        {"51 on 5: one multi thunder at cell 7", 15, 51, 5, {}, 0, "a_multiThunder", kCell7, true, {"a_multiThunder.mp3"}},
        {"51 on 5 from above: at cell 12", 0, 51, 5, {}, 0, "a_multiThunder", kCell12, true, {"a_multiThunder.mp3"}},
        {"51 on 6: neither", 15, 51, 6, {}, 0, nullptr, {}, true, {}},
        {"50 on 6: single thunder", 15, 50, 6, {"a_singleThunder"}, 0, nullptr, {}, true, {"a_singleThunder.mp3"}},
        {"101 on 5: multi poison", 15, 101, 5, {}, 0, "a_multiPoison", kCell7, true, {"a_multiPoison.mp3"}},
        {"151 on 2: water behind, then water", 15, 151, 2, {"a_singleWater1", "a_singleWater2"}, -1, nullptr, {}, true,
         {"a_singleWater2.mp3"}},
        {"151 on 5: multi water", 15, 151, 5, {}, 0, "a_multiWater", kCell7, true, {"a_multiWater.mp3"}},
        {"61: seal", 15, 61, 1, {"l_seal"}, 0, nullptr, {}, true, {"l_seal.mp3"}},
        {"110: faint", 15, 110, 1, {"l_faint"}, 0, nullptr, {}, true, {"l_faint.mp3"}},
        {"160: freeze", 15, 160, 1, {"l_freeze"}, 0, nullptr, {}, true, {"l_freeze.mp3"}},
        {"70: blood behind then blood, no hurt", 15, 70, 1, {"f_addBlood1", "f_addBlood2"}, -1, nullptr, {}, false,
         {"f_addBlood2.mp3"}},
        {"171: defence, no hurt", 15, 171, 1, {"f_addDefend"}, 0, nullptr, {}, false, {"f_addDefend.mp3"}},
        {"100: poison", 15, 100, 1, {"a_singlePoison"}, 0, nullptr, {}, true, {"a_singlePoison.mp3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleScript b;
        b.fighters = {{1, 15, "xzn", "me"}};
        const std::vector<int> slots = c.actor == 15 ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{10, 11, 12, 13, 14, 16};
        for (int s : slots) b.fighters.push_back({100 + s, s, "rzn", "t"});
        if (c.actor == 0) b.fighters.push_back({99, 0, "xzv", "caster"});
        BattleLayer* battle = start(b);
        BattleRound r;
        RoundAction a{c.actor, "", c.type, "", {}, {}};
        for (int k = 0; k < c.targets; ++k) a.targets.push_back({slots[static_cast<size_t>(k)], 1});
        r.actions = {a};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        const size_t before = soundCount();
        play(r);
        for (int k = 0; k < c.targets; ++k) {
            VelmoraBattleRole* t = battle->getRoleByPos(slots[static_cast<size_t>(k)]);
            for (size_t e = 0; e < c.single.size(); ++e) {
                int z = 99;
                EXPECT_EQ(effects(t, c.single[e], nullptr, &z), 1) << c.single[e] << " on " << k;
                EXPECT_EQ(z, e == 0 ? c.behindFirst : 0);
            }
            for (const char* all : {"a_singleThunder", "a_singlePoison", "a_singleWater1"})
                if (c.single.empty()) {
                    EXPECT_EQ(effects(t, all), 0);
                }
            EXPECT_EQ(t->getBodyNode()->getCurrentAction().rfind("hurt", 0) == 0, c.hurt);
        }
        EXPECT_EQ(effects(battle, c.whole ? c.whole : "a_multiThunder"), c.whole ? 1 : 0);
        if (c.whole) {
            for (eng::Node* n : battle->getChildren())
                if (n->getUserData() && std::string(static_cast<const char*>(n->getUserData())) == c.whole) {
                    EXPECT_EQ(n->getPosition(), c.wholeAt);
                    EXPECT_EQ(n->getLocalZOrder(), 10000);
                }
        }
        // Sounds: one per sounding effect and target, the whole-side one once.
        std::vector<std::string> heard = soundsFrom(before);
        std::vector<std::string> expected;
        if (c.whole) expected = c.sounds;
        else
            for (int k = 0; k < c.targets; ++k) expected.insert(expected.end(), c.sounds.begin(), c.sounds.end());
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(battle->getRoleByPos(c.actor)->getBodyNode()->getCurrentAction().rfind("atk", 0), 0u);
    }
}

TEST_F(BattlePlayback, TheAttackBoostIsMirroredForACasterBelow) {
    for (int caster : {15, 0}) {
        SCOPED_TRACE(caster);
        BattleLayer* battle = open();
        const int target = caster == 15 ? 10 : 1;
        BattleRound r;
        r.actions = {{caster, "", 120, "", {{target, 1}}, {}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        eng::headless::step();
        VelmoraBattleRole* t = battle->getRoleByPos(target);
        bool flipped1 = true, flipped2 = false;
        int z2 = 0;
        EXPECT_EQ(effects(t, "f_addAttack1", &flipped1), 1);
        EXPECT_EQ(effects(t, "f_addAttack2", &flipped2, &z2), 1);
        EXPECT_FALSE(flipped1);
        EXPECT_EQ(flipped2, caster == 15) << "mirrored when the caster stands on the lower side";
        EXPECT_EQ(z2, -1);
        EXPECT_EQ(t->getBodyNode()->getCurrentAction().rfind("stand", 0), 0u) << "a boost does not hurt";
    }
}

TEST_F(BattlePlayback, TheSkillBannerSlidesOutOnTheCastersSide) {
    struct Case {
        int caster;
        eng::Vec2 at;
        bool flipped;
        float slide;
        eng::Vec2 nameAt;
    } cases[] = {{15, {709, 277}, false, -80, {0, 0}}, {0, {229, 263}, true, 80, {22, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caster);
        BattleLayer* battle = open();
        BattleRound r;
        r.actions = {{c.caster, "", 50, "jnmz_50.png", {{c.caster == 15 ? 0 : 15, 1}}, {}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        eng::Sprite* banner = nullptr;
        for (eng::Node* n : battle->getChildren())
            if (auto* s = dynamic_cast<eng::Sprite*>(n); s && n->getLocalZOrder() == 10000 && !n->getChildren().empty())
                banner = s;
        ASSERT_NE(banner, nullptr);
        EXPECT_EQ(banner->getPosition(), c.at);
        EXPECT_EQ(banner->isFlippedX(), c.flipped);
        EXPECT_FLOAT_EQ(banner->getScaleX(), 0.1f);
        EXPECT_EQ(banner->getChildren()[0]->getPosition(), c.nameAt);
        EXPECT_EQ(banner->getChildren()[0]->getAnchorPoint(), eng::Vec2(0, 0));
        eng::headless::stepFrames(6);
        EXPECT_FLOAT_EQ(banner->getScaleX(), 2);
        eng::headless::stepFrames(6);
        EXPECT_FLOAT_EQ(banner->getScaleX(), 1);
        eng::RefPtr<eng::Sprite> keep(banner);
        eng::headless::stepFrames(30 + 59);
        EXPECT_TRUE(near(banner->getPosition(), c.at + eng::Vec2(c.slide, 0), 2));
        EXPECT_LT(banner->getOpacity(), 10);
        EXPECT_NE(banner->getParent(), nullptr);
        eng::headless::step();
        EXPECT_EQ(banner->getParent(), nullptr) << "removed after 1.7 s";
    }
}

TEST_F(BattlePlayback, AMissingOrRefusedBannerFrameLeavesOnlyTheBanner) {
    for (const char* frame : {"no_such_frame.png", "../jnmz_50.png", "%s%n"}) {
        SCOPED_TRACE(frame);
        BattleLayer* battle = open();
        BattleRound r;
        r.actions = {{15, "", 50, frame, {{0, 1}}, {RoundState::change(0, 0, 10, 50)}}};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        int sprites = 0;
        for (eng::Node* n : battle->getChildren()) sprites += dynamic_cast<eng::Sprite*>(n) && n->getLocalZOrder() == 10000;
        EXPECT_EQ(sprites, 0);
        EXPECT_EQ(effects(battle->getRoleByPos(0), "a_singleThunder"), 1) << "the skill goes on";
        eng::headless::advance(0.55f);
        EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), 10) << "applied 0.5 s after the start";
    }
}

TEST_F(BattlePlayback, ACatchAndItemsPlayTheirEffects) {
    BattleLayer* battle = open();
    BattleRound r;
    r.actions = {{15, "", 7, "", {{6, 1}, {19, 1}}, {RoundState::leave(6)}},
                 {10, "", 9, "", {{0, 1}}, {RoundState::change(15, 0, 900, 30), RoundState::leave(0)}},
                 {10, "", 10, "", {}, {RoundState::change(15, 0, 900, 60)}}};
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
    size_t before = soundCount();
    play(r);
    VelmoraBattleRole* pet = battle->getRoleByPos(6);
    EXPECT_EQ(effects(pet, "p_catch"), 1);
    EXPECT_EQ(soundsFrom(before), (std::vector<std::string>{"p_catch.mp3", "catch.mp3"}));
    eng::headless::advance(0.45f);
    EXPECT_EQ(battle->getRoleByPos(6), pet) << "caught 0.5 s after the start";
    eng::headless::advance(0.1f);
    EXPECT_LT(pet->getBodyNode()->getOpacity(), 255);
    // The strike, then 0.5 s: the HP item on the hero, from its own changes.
    before = soundCount();
    ASSERT_GT(stepUntil([&] { return battle->getCurAttackIndex() == 2; }), 0);
    EXPECT_EQ(effects(battle->getRoleByPos(15), "p_addBlood"), 1);
    EXPECT_EQ(effects(battle->getRoleByPos(0), "p_addBlood"), 0) << "the target list is not used";
    EXPECT_EQ(soundsFrom(before), std::vector<std::string>{"p_addBlood.mp3"});
    EXPECT_EQ(battle->getRoleByPos(15)->getCurPkBlood(), 900);
    eng::headless::advance(0.5f);
    EXPECT_EQ(effects(battle->getRoleByPos(15), "p_addSprit"), 0) << "no targets: nothing shown";
    EXPECT_EQ(battle->getRoleByPos(15)->getCurPkSprit(), 60) << "but applied";
}

TEST_F(BattlePlayback, AFlightEndsAtTheEdgeOrBackInItsSlot) {
    struct Case {
        const char* name;
        int actor, flag;
        float edgeX;
    } cases[] = {{"lower side escapes right", 15, 1, 960}, {"upper side escapes left", 0, 1, 0},
                 {"lower side fails", 15, 0, 960},         {"upper side fails", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleLayer* battle = open();
        VelmoraBattleRole* f = battle->getRoleByPos(c.actor);
        const eng::Vec2 cell = f->getPosition();
        const int face = f->direction;
        const int hp = f->getCurPkBlood();
        eng::RefPtr<VelmoraBattleRole> keep(f);
        BattleRound r;
        r.actions = {{c.actor, "", 8, "", {{c.actor, c.flag}}, {RoundState::leave(c.actor)}},
                     {c.actor == 15 ? 0 : 15, "", 0, "", {}, {}}};
        if (!c.flag) r.actions[0].states = {RoundState::change(c.actor, 0, 50, 50)};
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        play(r);
        EXPECT_EQ(f->direction, (face + 4) % 8) << "it turns to run";
        eng::headless::stepFrames(29);
        EXPECT_EQ(f->getCurPkBlood(), hp) << "nothing applied before the dash ends";
        eng::headless::step();
        EXPECT_TRUE(near(f->getPosition(), eng::Vec2(c.edgeX, cell.y)));
        if (c.flag) {
            EXPECT_EQ(battle->getCurAttackIndex(), 2) << "the next step at once";
            eng::headless::advance(0.25f);
            EXPECT_EQ(f->getParent(), nullptr) << "faded out at the edge";
        } else {
            EXPECT_EQ(f->getCurPkBlood(), 50) << "applied as the walk back starts";
            eng::headless::advance(0.3f);
            EXPECT_EQ(f->getPosition(), cell);
            EXPECT_EQ(f->direction, face);
            EXPECT_EQ(battle->getCurAttackIndex(), 1);
            eng::headless::advance(0.55f);
            EXPECT_EQ(battle->getCurAttackIndex(), 2);
        }
    }
}

TEST_F(BattlePlayback, ARoundWithoutActionsEndsInItsFirstStep) {
    struct Case {
        int over;
    } cases[] = {{0}, {1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        BattleLayer* battle = start(BattleScript::scenario());
        eng::RefPtr<BattleLayer> keep(battle);
        battle->roundStartTick = 0;
        BattleRound r;
        r.pre = {RoundState::change(0, 0, 70, 50)};
        r.post = {RoundState::change(1, 0, 20, 50)};
        r.over = c.over;
        Tlv_waitMsgbox::show();  // as after the summon's request
        ASSERT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
        play(r);
        EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox, nullptr) << "the round's arrival ends the wait";
        EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), 70) << "the changes before";
        if (c.over) {
            EXPECT_EQ(battle->getParent(), nullptr) << "closed";
            EXPECT_EQ(battle->getRoleByPos(1)->getCurPkBlood(), 100) << "nothing after";
        } else {
            EXPECT_EQ(battle->getParent(), scene.get());
            EXPECT_EQ(battle->getRoleByPos(1)->getCurPkBlood(), 20) << "the changes after";
            EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
            EXPECT_EQ(static_cast<uint32_t>(battle->roundStartTick), tiq_getUptime());
            EXPECT_EQ(battle->curRound, 2);
        }
    }
}

TEST_F(BattlePlayback, AQuickFinishLetsTheActionEndAndAppliesTheRest) {
    BattleLayer* battle = open();
    BattleRound r;
    r.actions = {{15, "", 1, "", {{0, 1}}, {RoundState::change(0, 0, 90, 50)}},
                 {1, "", 1, "", {{15, 1}}, {RoundState::change(15, 0, 700, 30)}},
                 {0, "", 0, "", {}, {RoundState::change(5, 0, 10, 45)}},
                 {15, "", 51, "jnmz_51.png", {{0, 1}}, {RoundState::change(1, 0, 10, 50)}}};
    r.post = {RoundState::change(6, 0, 33, 50)};
    play(r);
    eng::headless::stepFrames(6);  // running to the target
    parse(0x1216, r.finishNow());
    EXPECT_EQ(battle->getQuickPlayCount(), 100);
    eng::headless::advance(1.0f);
    EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), 90) << "the attack goes on";
    EXPECT_EQ(battle->getRoleByPos(15)->getCurPkBlood(), 800);
    eng::headless::advance(1.6f - 0.1f);  // the strike, the way back, then 0.5 s
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    EXPECT_EQ(battle->getRoleByPos(15)->getCurPkBlood(), 700);
    EXPECT_EQ(battle->getRoleByPos(5)->getCurPkBlood(), 10) << "type 0 applies by a quick play";
    EXPECT_EQ(battle->getRoleByPos(1)->getCurPkBlood(), 10);
    EXPECT_EQ(battle->getRoleByPos(6)->getCurPkBlood(), 33);
    EXPECT_EQ(effects(battle->getRoleByPos(0), "a_singleThunder"), 0) << "without animation";
    for (const Shown& n : numbers(battle)) EXPECT_NE(n.text, "-100") << "and without floating numbers";
    EXPECT_EQ(barPercent(battle->getRoleByPos(15), VelmoraBattleRole::kHpBarTag), 70) << "but the bars move";
    parse(0x1216, r.finishNow());
    EXPECT_EQ(battle->getQuickPlayCount(), 0) << "ignored outside playback";
    BattleRound open = r;
    open.round = battle->curRound;  // the command round now open: only the state turns it away
    parse(0x1216, open.finishNow());
    EXPECT_EQ(battle->getQuickPlayCount(), 0) << "ignored outside playback, also for the open round";
}

// ---- faults -------------------------------------------------------------------------------

TEST_F(BattlePlayback, ASecondRoundMidActionLeavesOneChainAndTheOldStepsInert) {
    struct Case {
        const char* name;
        int frames;  // into the first round's attack
    } cases[] = {{"while the attacker runs", 9}, {"while it strikes", 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleLayer* battle = open();
        VelmoraBattleRole* hero = battle->getRoleByPos(15);
        BattleRound first;
        first.actions = {{15, "", 1, "", {{0, 1}}, {RoundState::change(0, 0, 11, 50)}}, {1, "", 1, "", {{15, 1}}, {}}};
        play(first);
        eng::headless::stepFrames(c.frames);
        const uint32_t gen = battle->getPlayGeneration();
        // The next round opens with a wait whose changes never apply in play, then an enemy
        // catch while the hero's old strike runs out.
        BattleRound second;
        second.actions = {{0, "", 0, "", {}, {RoundState::change(5, 0, 55, 45)}},
                          {0, "", 7, "", {{10, 1}}, {RoundState::change(0, 0, 77, 50)}},
                          {1, "", 3, "", {}, {RoundState::change(1, 0, 66, 50)}}};
        play(second);
        EXPECT_NE(battle->getPlayGeneration(), gen);
        if (c.frames < 18) {
            EXPECT_EQ(hero->getPosition(), kCell15) << "the interrupted runner is back in its cell";
        }
        int rounds = 0;
        for (int f = 0; f < 300; ++f) {
            const int before = battle->curRound;
            eng::headless::step();
            rounds += battle->curRound != before;
        }
        EXPECT_EQ(rounds, 1) << "exactly one chain went on";
        EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), 77) << "the old action's changes never applied";
        EXPECT_EQ(battle->getRoleByPos(1)->getCurPkBlood(), 66);
        EXPECT_EQ(battle->getRoleByPos(5)->getCurPkBlood(), 100) << "no old delayed application hit the new round";
        EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    }
}

TEST_F(BattlePlayback, AnActorRemovedByItsOwnChangesHandsTheStepOn) {
    struct Case {
        const char* name;
        RoundAction action;
    } cases[] = {
        {"struck down by its own blow", {15, "", 1, "", {{0, 1}}, {RoundState::leave(15)}}},
        {"a skill that removes its caster", {15, "", 50, "", {{0, 1}}, {RoundState::leave(15)}}},
        {"a catch that removes the catcher", {15, "", 7, "", {{6, 1}}, {RoundState::leave(15)}}},
        {"a failed flight that removes the runner", {15, "", 8, "", {{15, 0}}, {RoundState::leave(15)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleLayer* battle = open();
        BattleRound r;
        r.actions = {c.action, {0, "", 3, "", {}, {RoundState::change(1, 0, 5, 50)}}};
        play(r);
        const float took = stepUntil([&] { return battle->getCurAttackIndex() == 2; }, 12);
        EXPECT_GT(took, 0) << "the round goes on";
        EXPECT_LT(took, 4);
        EXPECT_EQ(battle->getRoleByPos(15), nullptr);
        EXPECT_EQ(battle->getRoleByPos(1)->getCurPkBlood(), 5);
        if (c.action.type == 1) {
            EXPECT_EQ(battle->getRoleByPos(0)->getBodyNode()->getColor(), eng::Color3B(255, 255, 255))
                << "the struck target's tint goes with its attacker, who never turns back";
        }
        EXPECT_GT(stepUntil([&] { return battle->velmora_curPkState == BattleLayer::PK_STATE_MAN_OPTION; }), 0);
    }
}

TEST_F(BattlePlayback, BadActionsAreSteppedOverAndEveryRoundEnds) {
    auto big = [] {
        BattleRound r;
        for (int i = 0; i < 127; ++i) {
            RoundAction a{i % 2 ? 15 : 0, "", i % 3 ? 1 : 51, "jnmz_51.png", {}, {}};
            for (int k = 0; k < 127; ++k) a.targets.push_back({k % 25 - 2, k % 2});
            for (int k = 0; k < 127; ++k) a.states.push_back(RoundState::change(k % 30 - 5, k, 0xFFFFFFFFu, k));
            r.actions.push_back(a);
        }
        return r;
    };
    struct Case {
        const char* name;
        BattleRound round;
        bool finishNow;
        float within;  // seconds of game time
    } cases[] = {
        {"127 actions of 127 targets and changes, finished by the server", big(), true, 120},
        {"unknown types, kinds, actors and slots",
         {900, 1,
          {RoundState::unknown(7), RoundState::change(44, 0, 1, 1)},
          {{15, "", 2, "", {{0, 1}}, {RoundState::unknown(-3), RoundState::change(0, 0, 5, 5)}},
           {-7, "", 1, "", {{0, 1}}, {}},
           {25, "", 51, "", {{0, 1}}, {}},
           {15, "", 1, "", {{30, 1}, {-1, 1}}, {}},
           {15, "", 8, "", {}, {}},
           {15, "", 9, "", {}, {}},
           {15, "", 51, "", {}, {}},
           {15, "", 200, "", {}, {RoundState::leave(99), RoundState::leave(-1)}}},
          {RoundState::join(-4, "xzn", "x")},
          0},
         false, 20},
        {"null and empty texts", {900, 1, {}, {{15, "", 1, "", {}, {}}, {10, "", 0, "", {}, {}}}, {RoundState::join(8, "", "")}, 0},
         false, 10},
        {"targets that are not on the field", {900, 1, {}, {{15, "", 1, "", {{3, 1}}, {}}, {15, "", 51, "", {{2, 1}, {4, 0}}, {}}}, {}, 0},
         false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BattleLayer* battle = open();
        play(c.round);
        if (c.finishNow) {
            eng::headless::stepFrames(30);
            parse(0x1216, c.round.finishNow());
            parse(0x1216, c.round.finishNow());
        }
        EXPECT_GT(stepUntil([&] { return battle->velmora_curPkState != BattleLayer::PK_STATE_PLAYING; }, c.within), 0);
        EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    }
}

TEST_F(BattlePlayback, ARoundOfAnotherBattleIsDroppedAndTheHeldPartsStay) {
    BattleLayer* battle = open();
    BattleRound mine;
    mine.actions = {{15, "", 3, "", {}, {}}};
    parse(0x1218, mine.header());
    BattleRound other = mine;
    other.battleId = 901;
    other.actions = {{0, "", 3, "", {}, {RoundState::change(0, 0, 1, 1)}}};
    play(other);
    parse(0x1218, other.header());
    for (const std::string& p : other.parts(1)) parse(0x121A, p);
    EXPECT_EQ(battle->getCurPkRoundAttack(), nullptr);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), 100);
    ASSERT_NE(velmora_getPendingPkRound(), nullptr);
    EXPECT_EQ(velmora_getPendingPkRound()->battleId, 900) << "the held header stays";
    for (const std::string& p : mine.parts(1)) parse(0x121A, p);
    ASSERT_NE(battle->getCurPkRoundAttack(), nullptr) << "and the round of this battle completes";
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PLAYING);
}

TEST_F(BattlePlayback, AStuckPlaybackIsFinishedByTheWatchdog) {
    BattleLayer* battle = open();
    BattleRound r;
    r.actions = {{15, "", 1, "", {{0, 1}}, {RoundState::change(0, 0, 50, 50)}},
                 {0, "", 1, "", {{15, 1}}, {RoundState::change(15, 0, 500, 50)}}};
    play(r);
    eng::headless::stepFrames(3);
    // Something takes the chain away without a step: the playback stalls.
    battle->getRoleByPos(15)->stopAllActions();
    battle->stopAllActions();
    eng::headless::advance(9.5f);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PLAYING);
    eng::headless::advance(0.6f);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION) << "10 s without a step";
    EXPECT_EQ(battle->getRoleByPos(0)->getCurPkBlood(), 50);
    EXPECT_EQ(battle->getRoleByPos(15)->getCurPkBlood(), 500);
}

// ---- the canned scenario over the wire ----------------------------------------------------

namespace {
class BattlePlaybackOnline : public BattleHarness {
protected:
    void SetUp() override {
        BattleHarness::SetUp();
        if (IsSkipped()) return;
        connect();
    }
    // Message codes of the frames sent from `from` on, once the send thread wrote them.
    std::vector<int> codesFrom(size_t from) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<int> out;
        auto all = peer.frames();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].size() >= 6) out.push_back((uint8_t(all[i][4]) << 8) | uint8_t(all[i][5]));
        return out;
    }
    static void commandsByHand(BattleLayer* battle) {
        battle->curActionType = BattleLayer::PK_ACTION_PHYSICAL_ATTACK;
        battle->manActionTargetPos = 0;
        battle->uploadManOptionAndShowPetOption();
        battle->onClickPetDefend();
    }
    struct Run {
        std::vector<std::string> frames;
        std::vector<std::string> dumps;  // the battle's scene graph every 30th frame
        std::vector<std::string> sounds;
    };
    // The three rounds from a fresh battle: the first whole, the second in parts of two
    // actions with a chat line between, the third whole; frames until the playback ends.
    Run playScenario() {
        // A fresh state: the clock counts from this run's start, the random source and the
        // chat history start over.
        static double origin = 0;
        origin = eng::Director::getInstance()->getTotalTime();
        tiq_setUptimeSource(
            [] { return static_cast<unsigned>((eng::Director::getInstance()->getTotalTime() - origin) * 1000.0 + 0.5); });
        std::srand(7);
        velmora_chat_deinit();
        Run run;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const size_t framesBefore = peer.frames().size(), soundsBefore = soundCount();
        BattleLayer* battle = start(BattleScript::scenario());
        eng::RefPtr<BattleLayer> keep(battle);
        std::vector<BattleRound> rounds = BattleRound::scenario();
        int frame = 0;
        auto playOut = [&] {
            while (battle->getParent() && battle->velmora_curPkState == BattleLayer::PK_STATE_PLAYING && frame < 60 * 60) {
                if (frame++ % 30 == 0) run.dumps.push_back(eng::dumpSceneGraph(battle));
                eng::headless::step();
            }
        };
        commandsByHand(battle);
        play(rounds[0]);
        playOut();
        commandsByHand(battle);
        parse(0x1218, rounds[1].header());
        std::vector<std::string> parts = rounds[1].parts(2);
        for (size_t k = 0; k < parts.size(); ++k) {
            if (k == 1) parse(0x120A, support::battleChat(900, 15, 3, "英雄", "冲啊"));
            parse(0x121A, parts[k]);
        }
        playOut();
        commandsByHand(battle);
        play(rounds[2]);
        playOut();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        auto all = peer.frames();
        run.frames.assign(all.begin() + static_cast<long>(framesBefore), all.end());
        run.sounds = soundsFrom(soundsBefore);
        tiq_setUptimeSource(&support::frameClockMillis);
        return run;
    }
};
} // namespace

TEST_F(BattlePlaybackOnline, TheScenarioReportsEachRoundAndTheEndOfTheBattle) {
    Run run = playScenario();
    std::vector<int> codes;
    for (const std::string& f : run.frames) codes.push_back((uint8_t(f[4]) << 8) | uint8_t(f[5]));
    EXPECT_EQ(codes, (std::vector<int>{0x1203, 0x1203, 0x1213, 0x1203, 0x1203, 0x1213, 0x1203, 0x1203, 0x120F}));
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.back(), support::WireBytes().i32(6).u16(0x120F).i32(BattleScript::kHeroId).str());
    EXPECT_EQ(run.frames[2], support::WireBytes().i32(11).u16(0x1213).i32(900).u8(1).i32(BattleScript::kHeroId).str());
    EXPECT_EQ(battle(), nullptr) << "the battle closed";
    EXPECT_TRUE(scene->isShown()) << "and the map is back";
    // What the rounds did to the fighters shows in their sounds.
    EXPECT_EQ(run.sounds,
              (std::vector<std::string>{"attack_jian.mp3", "a_physical.mp3", "attack_dao.mp3", "a_singleThunder.mp3",
                                        "a_singleThunder.mp3", "a_singleThunder.mp3", "p_addBlood.mp3", "p_catch.mp3",
                                        "catch.mp3", "attack_jian.mp3", "a_physical.mp3"}));
}

TEST_F(BattlePlaybackOnline, TheScenarioPlaysTheSameEveryTime) {
    Run first = playScenario();
    Run second = playScenario();
    EXPECT_EQ(first.frames, second.frames);
    EXPECT_EQ(first.sounds, second.sounds);
    ASSERT_EQ(first.dumps.size(), second.dumps.size());
    EXPECT_GT(first.dumps.size(), 10u);
    for (size_t k = 0; k < first.dumps.size(); ++k) EXPECT_EQ(first.dumps[k], second.dumps[k]) << "dump " << k;
}

TEST_F(BattlePlaybackOnline, WithoutAMainRoleTheBattleClosesWithoutItsReport) {
    BattleLayer* battle = start(BattleScript::scenario());
    eng::RefPtr<BattleLayer> keep(battle);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const size_t before = peer.frames().size();
    BattleRound over;
    over.actions = {{15, "", 3, "", {}, {}}};
    over.over = 1;
    play(over);
    GlobalData::freeMainRole();
    EXPECT_GT(stepUntil([&] { return battle->getParent() == nullptr; }), 0);
    EXPECT_TRUE(codesFrom(before).empty()) << "no 0x120F";
    keep = nullptr;
    EXPECT_TRUE(scene->isShown()) << "the map is back all the same";
}
