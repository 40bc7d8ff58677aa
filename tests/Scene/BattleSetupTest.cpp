// The battle screen's fighters and set-up: touch boxes, taps, the select arrow, status
// loops and bars of one fighter; the grid, the slot mapping, the fighters on their cells
// and the map world hidden while any battle lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DesktopHost.h"
#include "VoiceDevice.h"
#include "Model/VelmoraBattleRole.h"
#include "Net/velmora_chat.h"
#include "Scene/BattleLayer.h"
#include "Scene/ChatPanel.h"
#include "Scene/GameScene.h"
#include "Scene/GuideLayer.h"
#include "Util/AnimationRole.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/CallFunc.h"
#include "eng/View.h"
#include "eng/SpriteFrameCache.h"
#include "eng/Touch.h"
#include "gui/QNHealthBar.h"
#include "support/AllocationReport.h"
#include "support/BattleHarness.h"

using support::BattleFighter;
using support::BattleHarness;
using support::BattleScript;

namespace {
// Fighter tests under this fixture build a VelmoraBattleRole by hand, put it on the running scene
// and call its methods directly. Tests under the BattleSetup alias instead describe a battle in a
// BattleScript, open it and read the resulting BattleLayer. Time moves when a test steps the
// headless engine, so removals, callbacks and animation are checked after a step or an advance.
// Main role, new-player flag, design size and voice device are shared by the whole process, so a
// test that changes them has to mind what it leaves behind.
class BattleRole : public BattleHarness {
protected:
    // A fighter of the given look at (x, y), owned by the battle, on the running scene.
    VelmoraBattleRole* fighterAt(const char* look, float x, float y, BattleLayer* owner = nullptr) {
        eng::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("gameui/battle.plist");
        auto* f = new VelmoraBattleRole(0);
        f->direction = 1;
        // A copy, so the fighter does not hold on to the caller's literal.
        f->lookType = getStringCopy(look);
        f->values[1] = 1000;
        f->values[3] = 100;
        f->ownerLayer = owner;
        f->initRoleAni();
        f->setPosition(x, y);
        f->stand();
        // Each helper fighter starts at z 50; a test that needs one in front of another raises it
        // afterwards.
        scene->getScene()->addChild(f, 50);
        return f;
    }
    // Asks the fighter itself with a hand-made touch at a world point. No dispatcher is involved
    // and no release follows, so other fighters and z-order have no say in the answer.
    static bool claims(VelmoraBattleRole* f, float x, float y) {
        eng::Touch t(0, eng::Vec2(x, y));
        return f->onTouchBegan(&t);
    }
    // Counts the direct children that are AnimationRole nodes and whose user data, read as a C
    // string, equals the name. The user data is compared only after the type check, so other
    // children may carry something else there. The z of the last match goes to the optional
    // argument, which keeps its old value when nothing matches.
    static int effectsNamed(VelmoraBattleRole* f, const char* name, int* z = nullptr) {
        int n = 0;
        for (eng::Node* c : f->getChildren()) {
            auto* data = static_cast<const char*>(c->getUserData());
            if (dynamic_cast<AnimationRole*>(c) && data && std::string(data) == name) {
                ++n;
                if (z) *z = c->getLocalZOrder();
            }
        }
        return n;
    }
};
using BattleSetup = BattleHarness;
} // namespace

// With its feet at (500, 200) and a body 200 wide, the fighter claims x from 400 to 600 and y from
// 200 to 320, edges included. The body is 180 high, so the top edge at 320 shows the cap of 120
// and not the body's height.
TEST_F(BattleRole, TheTouchBoxIsTheBodyWidthOnTheFeetUpTo120Pixels) {
    VelmoraBattleRole* f = fighterAt("bigfoe", 500, 200);
    ASSERT_NE(f->getBodyNode(), nullptr);
    ASSERT_EQ(f->getBodyNode()->getWidth(), 200);
    ASSERT_EQ(f->getBodyNode()->getHeight(), 180);
    struct Case {
        const char* name;
        // How far the box may reach left of the feet. 1000000 leaves the half width of 100 in
        // charge; 40 moves the left edge to 500 - 40 = 460 and leaves the right edge at 600.
        int maxLeft;
        float x, y;
        bool claimed;
    } cases[] = {
        {"left edge", 1000000, 400, 200, true},   {"left of it", 1000000, 399.5f, 250, false},
        {"right edge", 1000000, 600, 320, true},  {"right of it", 1000000, 600.5f, 250, false},
        {"below the feet", 1000000, 500, 199.5f, false}, {"above 120", 1000000, 500, 320.5f, false},
        {"narrowed left edge", 40, 460, 250, true}, {"narrowed: left of it", 40, 459.5f, 250, false},
        {"narrowed keeps the right", 40, 600, 250, true},
    };
    for (const Case& c : cases) {
        f->touchMaxLeft = c.maxLeft;
        EXPECT_EQ(claims(f, c.x, c.y), c.claimed) << c.name;
    }
}

// The limit lies between 50.9 and 51 pixels on either axis, so a fraction past 50 still counts as
// a tap. The fighter does not mark itself here: the mark shows that the tap went through to the
// battle that owns it.
TEST_F(BattleRole, ATapIsAReleaseWithin50PixelsAndReachesTheOwner) {
    BattleScript b = BattleScript::scenario();
    BattleLayer* battle = start(b);
    ASSERT_NE(battle, nullptr);
    // Action type and state together put the battle where a tap on a fighter picks a target.
    battle->curActionType = 1;
    battle->velmora_curPkState = BattleLayer::PK_STATE_MAN_SELECT;
    VelmoraBattleRole* foe = battle->getRoleByPos(0);
    ASSERT_NE(foe, nullptr);
    struct Case {
        const char* name;
        float dx, dy;
        bool tap;
    } cases[] = {{"50.9 to the right", 50.9f, 0, true}, {"51 to the right", 51, 0, false},
                 {"51 down", 0, -51, false},            {"-50.9 up", 0, 50.9f, true}};
    for (const Case& c : cases) {
        // The cases share one foe. Without clearing, the mark left by the first tap would still be
        // there when the second case expects none.
        battle->clearSelectTag();
        // Ten pixels above the feet lies inside the touch box, so the press itself is claimed and
        // only the release decides the case.
        eng::Touch began(0, eng::Vec2(foe->getPosition().x, foe->getPosition().y + 10));
        foe->onTouchBegan(&began);
        eng::Touch ended(0, eng::Vec2(began.getLocation().x + c.dx, began.getLocation().y + c.dy));
        foe->onTouchEnded(&ended);
        EXPECT_EQ(foe->isSelected(), c.tap) << c.name;
        if (!c.tap) {
            // A release too far away also forgets where the press began; (-1, -1) stands for no
            // press.
            EXPECT_EQ(foe->touchBeganPoint, eng::Vec2(-1, -1)) << c.name;
        }
    }
}

TEST_F(BattleRole, ATapOnFightersOverOneAnotherReachesOnlyTheFrontOne) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    battle->curActionType = 1;
    battle->velmora_curPkState = BattleLayer::PK_STATE_MAN_SELECT;
    // Two fighters standing on one spot stand for the enemies in slots 0 (behind) and 1 (in front).
    VelmoraBattleRole* back = fighterAt("bigfoe", 500, 200, battle);
    VelmoraBattleRole* front = fighterAt("bigfoe", 500, 200, battle);
    // The owner learns which fighter was tapped from pkPos, so two different slots let the check
    // below tell the fighters apart.
    back->pkPos = 0;
    front->pkPos = 1;
    // Both were added at z 50; 60 puts this one in front without relying on the order in which
    // they were added.
    front->setLocalZOrder(60);
    eng::headless::step();
    // This tap goes through the engine's touch dispatch, unlike claims(). The point lies in both
    // boxes, x 400 to 600 and y 200 to 320, so only the front fighter's swallowing of the touch
    // keeps slot 0 from being marked.
    eng::headless::tap(eng::Vec2(500, 250));
    EXPECT_EQ(support::markedSlot(battle), 1) << "the front fighter keeps the touch to itself";
}

// Only an HP of exactly 0 gives 0 percent, so a fighter barely alive still shows a sliver: 1 of
// 1000 is 0.1 percent and becomes 1. Negative values also give 1, and a maximum of 0 gives 100
// without a division. For 30 000 000 of 40 000 000 the product with 100 is 3 000 000 000, more
// than 32 signed bits hold, so the sum needs wider arithmetic to reach 75.
TEST_F(BattleRole, PercentIsClampedTo1To100WithZeroForZero) {
    struct Case {
        const char* name;
        int32_t v, max;
        int percent;
    } cases[] = {{"max 0, HP 1", 1, 0, 100},          {"above the maximum", 150, 100, 100},
                 {"1 of 1000", 1, 1000, 1},           {"zero", 0, 100, 0},
                 {"negative", -5, 100, 1},            {"30 000 000 of 40 000 000", 30000000, 40000000, 75},
                 {"HP 0xFFFFFFFF is -1", -1, 100, 1}, {"half", 50, 100, 50}};
    for (const Case& c : cases) EXPECT_EQ(VelmoraBattleRole::percentOf(c.v, c.max), c.percent) << c.name;

    VelmoraBattleRole* f = fighterAt("xzn", 300, 300);
    // The large maximum is set before the HP, so the fighter takes the same big numbers through
    // its update that percentOf got directly.
    f->values[1] = 40000000;
    f->updateCurPkBlood(30000000);
    auto* bar = dynamic_cast<QNHealthBar*>(f->getChildByTag(VelmoraBattleRole::kHpBarTag));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(f->getCurPkBlood(), 30000000);
    EXPECT_EQ(bar->getPosition(), eng::Vec2(-27, 140)) << "a body of 140 px puts the bar at its height";
    f->updateCurPkSprit(10);
    auto* mp = f->getChildByTag(VelmoraBattleRole::kMpBarTag);
    ASSERT_NE(mp, nullptr);
    // The second bar hangs 6 pixels below the first: 140 - 6 = 134.
    EXPECT_EQ(mp->getPosition(), eng::Vec2(-27, 134));
    EXPECT_EQ(bar->getAnchorPoint(), eng::Vec2(0.5f, 0)) << "both bars stand on their points";
    EXPECT_EQ(mp->getAnchorPoint(), eng::Vec2(0.5f, 0));
    VelmoraBattleRole* big = fighterAt("bigfoe", 300, 300);
    big->updateCurPkBlood(5);
    big->updateCurPkSprit(5);
    // This body is 180 high, yet the bar stands at 150, so the height is capped there; the second
    // bar again follows 6 pixels lower, at 144.
    EXPECT_EQ(big->getChildByTag(VelmoraBattleRole::kHpBarTag)->getPosition(), eng::Vec2(-27, 150));
    EXPECT_EQ(big->getChildByTag(VelmoraBattleRole::kMpBarTag)->getPosition(), eng::Vec2(-27, 144));

    // A look without pictures leaves the fighter without a body node, and the update must then
    // neither store the value nor create a bar.
    VelmoraBattleRole* bodiless = fighterAt("no_such_look", 300, 300);
    bodiless->updateCurPkBlood(7);
    EXPECT_EQ(bodiless->getCurPkBlood(), 0) << "without a body nothing changes";
    EXPECT_EQ(bodiless->getChildByTag(VelmoraBattleRole::kHpBarTag), nullptr);
}

// The new flags are compared with the old ones and only the differing bits act. Going from 9 to 1
// changes just bit 8, the dead flag, so the body leaves its die action while the loop of bit 1
// must not be touched.
TEST_F(BattleRole, FlagChangesStartAndStopOnlyTheLoopsOfChangedBits) {
    VelmoraBattleRole* f = fighterAt("xzn", 300, 300);
    f->updateMotions(9);
    EXPECT_EQ(effectsNamed(f, "l_sealLoop"), 1);
    EXPECT_EQ(f->getBodyNode()->getCurrentAction(), "die_1");
    // The node itself is remembered because a count cannot tell a loop that ran on from one that
    // was stopped and started again: both leave exactly one.
    eng::Node* seal = nullptr;
    for (eng::Node* c : f->getChildren())
        if (c->getUserData() && std::string(static_cast<const char*>(c->getUserData())) == "l_sealLoop") seal = c;
    f->updateMotions(1);
    EXPECT_EQ(f->getBodyNode()->getCurrentAction(), "stand_1") << "cleared dead: the fighter stands";
    ASSERT_EQ(effectsNamed(f, "l_sealLoop"), 1);
    bool same = false;
    // Only addresses are compared, so the check stays valid even if the remembered node had been
    // removed.
    for (eng::Node* c : f->getChildren()) same |= c == seal;
    EXPECT_TRUE(same) << "the seal loop runs on untouched";

    VelmoraBattleRole* g = fighterAt("xzn", 300, 300);
    // 96 is 32 + 64, the attack and the defend loop together.
    g->updateMotions(96);
    // No loop uses 99, so a z that was never written cannot pass for a right one.
    int z = 99;
    EXPECT_EQ(effectsNamed(g, "f_addAttackLoop", &z), 1);
    EXPECT_EQ(z, -1) << "the attack loop runs behind the body";
    EXPECT_EQ(effectsNamed(g, "f_addDefendLoop", &z), 1);
    EXPECT_EQ(z, 0);
    // From 96 to 64 only bit 32 changes: the attack loop goes, the defend loop stays.
    g->updateMotions(64);
    EXPECT_EQ(effectsNamed(g, "f_addAttackLoop"), 0);
    EXPECT_EQ(effectsNamed(g, "f_addDefendLoop"), 1);
    EXPECT_EQ(g->curMotions, 64);

    // Every status loop by its bit and z, repeating for as long as its bit stays set.
    struct Loop {
        int32_t bit;
        const char* name;
        int z;
    } loops[] = {{1, "l_sealLoop", 0},       {2, "l_faintLoop", 0},      {4, "l_freezeLoop", 0},
                 {16, "f_addBloodLoop", 0}, {32, "f_addAttackLoop", -1}, {64, "f_addDefendLoop", 0}};
    VelmoraBattleRole* h = fighterAt("xzn", 300, 300);
    // Bit 8 is left out, as it changes the body's action and has no loop of its own in the table.
    h->updateMotions(1 | 2 | 4 | 16 | 32 | 64);
    // Three seconds outlast a single play: l_faintLoop played once is gone after two seconds in a
    // later test. A loop that still runs here has therefore repeated.
    eng::headless::advance(3.0f);
    for (const Loop& l : loops) {
        int lz = 99;
        EXPECT_EQ(effectsNamed(h, l.name, &lz), 1) << l.name;
        EXPECT_EQ(lz, l.z) << l.name;
        // The helper gives back only a count and a z, so the children are searched again for the
        // node whose playing state is wanted.
        for (eng::Node* c : h->getChildren())
            if (auto* a = dynamic_cast<AnimationRole*>(c); a && c->getUserData() && std::string(static_cast<const char*>(c->getUserData())) == l.name) {
                EXPECT_TRUE(a->isPlaying() && !a->isFinished()) << l.name << ": still playing after 3 s";
            }
    }
}

// The arrow stands at the lower of two heights: the body's 140 and what is left below the top of
// the screen, 540 - gridY - 30. At gridY 300 that is 210, so 140 wins; at 500 it is 10, and the
// arrow drops to 10.
TEST_F(BattleRole, TheSelectArrowIsOneAndTheMarkTintsTheBody) {
    VelmoraBattleRole* f = fighterAt("xzn", 300, 300);
    f->gridY = 300;
    // Marking twice must not stack a second arrow, which would stay behind after one removal.
    f->addSelectTag();
    f->addSelectTag();
    int arrows = 0;
    // The comparison adds 1 for each child with the arrow's tag, so a duplicate is seen where
    // getChildByTag would show just one.
    for (eng::Node* c : f->getChildren()) arrows += c->getTag() == VelmoraBattleRole::kArrowTag;
    EXPECT_EQ(arrows, 1);
    EXPECT_TRUE(f->isSelected());
    EXPECT_EQ(f->getBodyNode()->getColor(), eng::Color3B(200, 200, 200));
    EXPECT_EQ(f->getChildByTag(VelmoraBattleRole::kArrowTag)->getPosition(), eng::Vec2(0, 140));
    eng::Node* arrow = f->getChildByTag(VelmoraBattleRole::kArrowTag);
    EXPECT_EQ(arrow->getAnchorPoint(), eng::Vec2(0.5f, 0)) << "its tip stands on that point";
    struct Bounce {
        // At 60 frames a second, 15 frames are the 0.25 s of one way up or down. Two full rounds
        // are stepped to show that the movement repeats.
        int frames;
        float y;
    } bounces[] = {{15, 170}, {15, 140}, {15, 170}, {15, 140}};  // 30 px up in 0.25 s and back, for ever
    for (const Bounce& b : bounces) {
        eng::headless::stepFrames(b.frames);
        EXPECT_NEAR(arrow->getPosition().y, b.y, 0.5f);
        EXPECT_EQ(arrow->getPosition().x, 0);
    }
    f->delSelectTag();
    EXPECT_FALSE(f->isSelected());
    EXPECT_EQ(f->getBodyNode()->getColor(), eng::Color3B(255, 255, 255));
    // A colour that neither marking nor unmarking uses, so the white that follows can only come
    // from the second delSelectTag().
    f->getBodyNode()->setColor(eng::Color3B(1, 2, 3));
    f->delSelectTag();
    EXPECT_EQ(f->getBodyNode()->getColor(), eng::Color3B(255, 255, 255)) << "also on an unselected fighter";

    VelmoraBattleRole* high = fighterAt("xzn", 300, 500);
    high->gridY = 500;
    high->addSelectTag();
    EXPECT_EQ(high->getChildByTag(VelmoraBattleRole::kArrowTag)->getPosition(), eng::Vec2(0, 10))
        << "540 - 500 - 30 keeps the arrow on screen";
}

// An unknown name and one with a path in it are both dropped without a child, even when loop and
// sound are asked for. The child count is compared, since a nameless leftover would escape a
// search by name.
TEST_F(BattleRole, EffectsThatCannotBeMadeOrAreRefusedAddNothing) {
    VelmoraBattleRole* f = fighterAt("xzn", 300, 300);
    const size_t before = f->getChildrenCount();
    f->playEffect("no_such_effect", true, true, 0, false, nullptr);
    f->playEffect("../escape", true, true, 0, false, nullptr);
    EXPECT_EQ(f->getChildrenCount(), before);
    // The second argument false asks for a single play even though this animation is otherwise
    // used as a loop; how often it runs is the caller's choice and not a property of the effect.
    f->playEffect("l_faintLoop", false, false, 0, false, nullptr);
    EXPECT_EQ(effectsNamed(f, "l_faintLoop"), 1);
    eng::headless::advance(2.0f);
    EXPECT_EQ(effectsNamed(f, "l_faintLoop"), 0) << "a single play removes itself";
    EXPECT_EQ(f->getChildrenCount(), before) << "and leaves no node behind";
}

TEST_F(BattleRole, AnEffectsSoundPlaysOnceAtFullGainOnlyWhenAsked) {
    VelmoraBattleRole* f = fighterAt("xzn", 300, 300);
    eng::AudioRecorder* audio = eng::AudioEngine::getInstance()->getRecorder();
    ASSERT_NE(audio, nullptr);
    // Counting from here keeps sounds recorded earlier out of the comparison.
    const size_t before = audio->effects.size();
    // The two calls differ only in the third argument, the sound flag.
    f->playEffect("a_physical", false, false, 0, false, nullptr);
    EXPECT_EQ(audio->effects.size(), before) << "no sound flag, no sound";
    f->playEffect("a_physical", false, true, 0, false, nullptr);
    ASSERT_EQ(audio->effects.size(), before + 1);
    const auto& e = audio->effects.back();
    // Only the file name is compared, so the folder in which the sound was found does not matter.
    EXPECT_EQ(std::filesystem::path(e.path).filename().string(), "a_physical.mp3");
    EXPECT_FALSE(e.loop);
    EXPECT_EQ(e.pitch, 1.0f);
    EXPECT_EQ(e.pan, 0.0f);
    EXPECT_EQ(e.gain, 1.0f);
}

// The callback has to run exactly once however the effect ends. Stopping an effect that was never
// played runs it as well, so a sequence that waits for the end cannot hang on a missing animation.
TEST_F(BattleRole, AnEndCallbackRunsWhenTheEffectGoesAndAlsoWhenNoneWasThere) {
    VelmoraBattleRole* f = fighterAt("xzn", 300, 300);
    int ends = 0;
    f->playEffect("a_physical", false, false, 0, false, eng::CallFunc::create([&ends] { ++ends; }));
    eng::headless::step();
    EXPECT_EQ(ends, 0) << "not before the single play has ended";
    eng::headless::advance(2.0f);
    EXPECT_EQ(effectsNamed(f, "a_physical"), 0);
    EXPECT_EQ(ends, 1);
    f->stopEffect("never_played", eng::CallFunc::create([&ends] { ++ends; }));
    // The callback is looked at after a frame has passed, not straight after the call.
    eng::headless::step();
    EXPECT_EQ(ends, 2);
}

// With the own slot on side A the two halves trade places by rows of five: 0 becomes 15 and 7
// becomes 12, while 16 comes back to 1. On side B a slot is its own cell. Slots outside 0 to 19
// give -1, checked out to both ends of a signed byte.
TEST_F(BattleSetup, ServerSlotsMapToScreenCellsByTheOwnSide) {
    struct Case {
        const char* name;
        int own, server, screen;
    } cases[] = {{"side A: own 2", 2, 2, 17}, {"side A: pet 7", 2, 7, 12}, {"side A: enemy 16", 2, 16, 1},
                 {"side A: 0", 2, 0, 15},     {"side A: 19", 2, 19, 4},    {"side B: identity", 17, 16, 16},
                 {"side B: 3", 17, 3, 3},     {"outside: -1", 2, -1, -1},  {"outside: 20", 2, 20, -1},
                 {"outside: 127", 17, 127, -1}, {"outside: -128", 17, -128, -1}};
    for (const Case& c : cases) {
        BattleScript b;
        b.ownSlot = c.own;
        BattleLayer* battle = start(b);
        ASSERT_NE(battle, nullptr);
        EXPECT_EQ(battle->getScreenPos(c.server), c.screen) << c.name;
        // A slot without a cell still gets an answer from the getters: position 0, 0 and face 5,
        // and no read outside the grid.
        if (c.screen < 0) {
            EXPECT_EQ(battle->getPosX(c.server), 0) << c.name;
            EXPECT_EQ(battle->getPosY(c.server), 0) << c.name;
            EXPECT_EQ(battle->getFace(c.server), 5) << c.name;
        }
    }
    for (int own : {2, 17}) {
        BattleScript b;
        b.ownSlot = own;
        BattleLayer* battle = start(b);
        // Applying the mapping twice must give the slot back, 0 to 15 to 0 for own slot 2, so one
        // function serves both directions.
        for (int s = 0; s < 20; ++s) EXPECT_EQ(battle->getScreenPos(battle->getScreenPos(s)), s) << own << " " << s;
    }
}

// Hero and pet share a column in neighbouring rows, five slots apart: 0 goes with 5, 5 with 0 and
// 19 with 14. Of the slots tried, 0 and 4 mirror the field, while 5, 15 and 19 do not, although 5
// lies in the same half as 0.
TEST_F(BattleSetup, TheOwnSlotGivesThePetSlotAndWhetherTheSidesAreMirrored) {
    struct Case {
        int own, pet;
        bool mirrored;
        int ownCell;
    } cases[] = {{0, 5, true, 15}, {4, 9, true, 19}, {5, 0, false, 5}, {15, 10, false, 15}, {19, 14, false, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        BattleScript b;
        b.ownSlot = c.own;
        // The pet gets its own id, 77, so the check shows that getPet() found the fighter in the
        // pet's slot and not the hero.
        b.fighters = {BattleFighter{BattleScript::kHeroId, c.own, "xzn", "me"}, BattleFighter{77, c.pet, "mzv", "pet"}};
        BattleLayer* battle = start(b);
        ASSERT_NE(battle, nullptr);
        EXPECT_EQ(battle->myPetSlot, c.pet);
        EXPECT_EQ(battle->isSwapSide, c.mirrored);
        EXPECT_EQ(battle->getScreenPos(c.own), c.ownCell);
        ASSERT_NE(battle->getPet(), nullptr);
        EXPECT_EQ(battle->getPet()->roleId, 77);
    }
}

TEST_F(BattleSetup, TheGridIsComputedOnceFromTheFirstVisibleRectangle) {
    // Inside a row each cell lies 62 left of and 38 below the one before, 300, 384 to 238, 346.
    // The second row of each half is shifted by 80, -45. The last cell ends at y -2, just below
    // the screen.
    const int expected[20][2] = {{300, 384}, {238, 346}, {176, 308}, {114, 270}, {52, 232},
                                 {380, 339}, {318, 301}, {256, 263}, {194, 225}, {132, 187},
                                 {756, 195}, {694, 157}, {632, 119}, {570, 81},  {508, 43},
                                 {836, 150}, {774, 112}, {712, 74},  {650, 36},  {588, -2}};
    BattleScript b;
    b.ownSlot = 17;  // identity: server slot = cell
    BattleLayer* battle = start(b);
    ASSERT_NE(battle, nullptr);
    for (int s = 0; s < 20; ++s) {
        EXPECT_EQ(battle->getPosX(s), expected[s][0]) << "cell " << s;
        EXPECT_EQ(battle->getPosY(s), expected[s][1]) << "cell " << s;
        EXPECT_EQ(battle->getFace(s), s < 10 ? 1 : 5) << "cell " << s;
    }
    // The design size changes between two battles and the cached rectangle is dropped. A grid
    // computed again would take its heights from the new size; the old heights show that it was
    // kept.
    eng::Director::getInstance()->getView()->setDesignResolutionSize(960, 600, eng::View::Policy::FixedWidth);
    VisibleRect::reset();
    b.battleId = 901;
    battle = start(b);
    for (int s = 0; s < 20; ++s) EXPECT_EQ(battle->getPosY(s), expected[s][1]) << "a later battle keeps cell " << s;
    // The view outlives the test, so the usual size is put back for the tests that follow.
    eng::Director::getInstance()->getView()->setDesignResolutionSize(960, 540, eng::View::Policy::FixedWidth);
    VisibleRect::reset();
}

// Bit 0x8000 outranks 0x4: both together give 999, not 200. With neither set the limit is 25.
TEST_F(BattleSetup, AutoRoundLimitFollowsTheMainRoleFlags) {
    struct Case {
        uint32_t flags;
        int limit;
    } cases[] = {{0x8004, 999}, {0x8000, 999}, {0x4, 200}, {0, 25}};
    for (const Case& c : cases) {
        // The flags are set before the battle starts, because the limit is worked out while the
        // layer is set up.
        me->stateFlags = c.flags;
        BattleLayer* battle = start(BattleScript::scenario());
        EXPECT_EQ(battle->autoRoundLimit, c.limit) << c.flags;
    }
}

// Own slot 17 makes server slot and cell the same number, so one index serves for tag, position
// and slot. The z-order is 540 - y: cell 0 at 384 gets 156 and cell 19 at -2 gets 542, so fighters
// lower on the screen are drawn over those behind them.
TEST_F(BattleSetup, FightersStandOnTheirCellsWithTagZAndNarrowedSide) {
    BattleScript b;
    b.ownSlot = 17;
    for (int s = 0; s < 20; ++s) b.fighters.push_back(BattleFighter{1000 + s, s, "xzn", "f"});
    BattleLayer* battle = start(b);
    ASSERT_NE(battle, nullptr);
    const int expectedY[20] = {384, 346, 308, 270, 232, 339, 301, 263, 225, 187,
                               195, 157, 119, 81,  43,  150, 112, 74,  36,  -2};
    for (int s = 0; s < 20; ++s) {
        VelmoraBattleRole* f = battle->getRoleByPos(s);
        ASSERT_NE(f, nullptr) << s;
        EXPECT_EQ(f->getTag(), s);
        EXPECT_EQ(f->pkPos, s);
        EXPECT_EQ(f->ownerLayer, battle);
        EXPECT_EQ(f->getPosition().y, expectedY[s]) << s;
        EXPECT_EQ(f->gridY, expectedY[s]) << s;
        EXPECT_EQ(f->getLocalZOrder(), 540 - expectedY[s]) << s;
        // Each fighter has one side cut to 40 and the other left open by 1000000. The right side
        // is cut for cells 0 to 4, 10 and 11, the left side for the other thirteen.
        const bool rightNarrowed = s <= 4 || s == 10 || s == 11;
        EXPECT_EQ(f->touchMaxRight, rightNarrowed ? 40 : 1000000) << s;
        EXPECT_EQ(f->touchMaxLeft, rightNarrowed ? 1000000 : 40) << s;
        EXPECT_EQ(f->direction, s < 10 ? 1 : 5) << s;
        EXPECT_NE(f->getChildByTag(VelmoraBattleRole::kHpBarTag), nullptr) << s;
        EXPECT_NE(f->getChildByTag(VelmoraBattleRole::kMpBarTag), nullptr) << s;
    }
}

// Entries outside slots 0 to 19 vanish, while an odd look, an HP of all one bits or a long skill
// list does not cost a fighter its place.
TEST_F(BattleSetup, BadEntriesAreDroppedAndTagsStayUnique) {
    BattleScript b = BattleScript::scenario();
    for (int slot : {-128, -1, 20, 127}) b.fighters.push_back(BattleFighter{900 + slot, slot, "xzn", "bad"});
    b.fighters.push_back(BattleFighter{555, 0, "rzv", "again"});  // slot 0 twice: the later one stands
    BattleFighter huge{556, 1, "../../etc", "hostile look"};
    huge.hp = 0xFFFFFFFFu;
    // 127 is the largest count a signed byte holds, and all of them must still be there at the
    // end.
    for (int i = 0; i < 127; ++i) huge.skills[0].push_back({i, "s", "jn_fire.png", -5});
    b.fighters.push_back(huge);
    b.watch = 2;  // only 1 means watching
    BattleLayer* battle = start(b);
    ASSERT_NE(battle, nullptr);
    EXPECT_FALSE(battle->isWatching);
    std::vector<int> tags;
    // The tags are gathered from the layer's children and not by slot, so a replaced fighter left
    // in the tree would appear as a second 0. Child order is not slot order, hence the sort.
    for (eng::Node* c : battle->getChildren())
        if (dynamic_cast<VelmoraBattleRole*>(c)) tags.push_back(c->getTag());
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 5, 6, 10, 15}));
    EXPECT_EQ(battle->getRoleByPos(0)->roleId, 555);
    EXPECT_EQ(battle->getRoleByPos(1)->getSkillCount(0), 127);
}

// Slot 25 belongs to nobody on the field, so there is no fighter to command and the command panel
// must be missing.
TEST_F(BattleSetup, AnOwnSlotOutsideTheFieldMakesAWatchedBattle) {
    BattleScript b = BattleScript::scenario();
    b.ownSlot = 25;
    BattleLayer* battle = start(b);
    ASSERT_NE(battle, nullptr);
    EXPECT_TRUE(battle->isWatching);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WATCHING);
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr);
}

TEST_F(BattleSetup, TheChatStripStandsAboveTheFieldAtTheBottomLeft) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    eng::Node* holder = nullptr;
    ChatPanel* strip = nullptr;
    // The strip hangs one level down, inside a holder node. The z-order that counts against the
    // fighters is the holder's, so both nodes are kept.
    for (eng::Node* c : battle->getChildren())
        for (eng::Node* g : c->getChildren())
            if (auto* p = dynamic_cast<ChatPanel*>(g)) {
                holder = c;
                strip = p;
            }
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(holder->getLocalZOrder(), 10000) << "over every fighter, whose z is at most 542";
    EXPECT_EQ(holder->getPosition(), eng::Vec2(0, 0));
    EXPECT_EQ(holder->getAnchorPoint(), eng::Vec2(0, 0));
    EXPECT_EQ(strip->getPosition(), eng::Vec2(0, 3)) << "3 px above the visible bottom, at its left";
    EXPECT_EQ(strip->getAnchorPoint(), eng::Vec2(0, 0));
}

TEST_F(BattleSetup, WithoutAMainRoleNoFighterAndNothingLeft) {
    GlobalData::freeMainRole();
    // The fixture's pointer is cleared together with the role it pointed to, so nothing uses the
    // freed role later.
    me = nullptr;
    // Taken before the message is parsed and compared exactly, so the clock must not move in
    // between.
    const int32_t now = static_cast<int32_t>(tiq_getUptime());
    parse(0x1202, BattleScript::scenario().body());  // the fighters' texts and lists are freed
    BattleLayer* battle = this->battle();
    ASSERT_NE(battle, nullptr);
    for (int s = 0; s < 20; ++s) EXPECT_EQ(battle->getRoleByPos(s), nullptr);
    // Without a role there are no flags to read, and the limit is the same 25 as for a role with
    // none set.
    EXPECT_EQ(battle->autoRoundLimit, 25);
    EXPECT_EQ(battle->roundStartTick, now - 10000) << "the round started ten seconds ago";
}

// The map may return only when the count of live layers reaches 0, whichever layer goes first.
// Both orders are tried: the old layer leaving after the new one is made, and the running battle
// closing while a spare layer lives.
TEST_F(BattleSetup, TheMapStaysHiddenUntilTheLastBattleGoes) {
    GlobalData::setNewPlayerEnter(true);
    BattleLayer* first = start(BattleScript::scenario());
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(scene->isShown());
    EXPECT_TRUE(me->isPaused());
    EXPECT_EQ(BattleLayer::liveLayers(), 1);
    // A new battle: the old one goes after the new one is made (the handler holds it).
    BattleScript next = BattleScript::scenario();
    next.battleId = 901;
    start(next);
    EXPECT_FALSE(scene->isShown());
    EXPECT_TRUE(me->isPaused());
    EXPECT_EQ(BattleLayer::liveLayers(), 1);

    // The other order: a second layer made while the first lives, then the first goes.
    eng::RefPtr<BattleLayer> extra(new BattleLayer);
    // The extra layer is never added to the scene; the reference above is what keeps it alive
    // until reset().
    BattleLayer* running = battle();
    running->closeBattle();
    eng::headless::step();
    EXPECT_FALSE(scene->isShown()) << "the layer still alive keeps the map hidden";
    EXPECT_TRUE(me->isPaused());
    // The new-player flag must survive this close too, as it is cleared together with the map's
    // return.
    EXPECT_TRUE(GlobalData::isNewPlayerEnter());
    extra.reset();
    eng::headless::step();
    EXPECT_TRUE(scene->isShown());
    EXPECT_FALSE(me->isPaused());
    EXPECT_FALSE(GlobalData::isNewPlayerEnter());
    EXPECT_EQ(BattleLayer::liveLayers(), 0);
}

TEST_F(BattleSetup, ATutorialHeldBackForTheNewPlayerShowsWhenTheLastBattleGoes) {
    GlobalData::setNewPlayerEnter(true);
    eng::Node* target = eng::Node::create();
    target->setContentSize(eng::Size(40, 40));
    // The tutorial finds its target by this node id, so the node has to be in the scene before
    // show() is called.
    target->setNodeId(4242);
    scene->getScene()->addChild(target);
    GuideLayer::show(4242, getStringCopy("tip"), 3);
    GuideLayer* guide = GuideLayer::getInstance();
    ASSERT_NE(guide, nullptr);
    EXPECT_FALSE(guide->isVisible()) << "held back while the new player's flag is set";
    start(BattleScript::scenario());
    BattleScript next = BattleScript::scenario();
    next.battleId = 901;
    start(next);  // the first battle goes while the second lives
    EXPECT_FALSE(guide->isVisible());
    battle()->closeBattle();
    eng::headless::step();
    // The same guide must come back into view. A new one built after the battle would also be
    // visible, but would not be the one held back.
    ASSERT_EQ(GuideLayer::getInstance(), guide);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_FALSE(GlobalData::isNewPlayerEnter());
}

namespace {
// A host voice player that counts what it is asked to stop.
struct StopCounter : host::VoiceDevice {
    // The counter belongs to the test and is only pointed to, so the device must be gone before
    // the counter is.
    explicit StopCounter(int* s) : stops(s) {}
    bool startRecording(const std::string&) override { return false; }
    void stopRecording() override {}
    bool startPlaying(const std::string&, int) override { return true; }
    void stopPlaying() override { ++*stops; }
    int* stops;
};
} // namespace

TEST_F(BattleSetup, VoicePlaybackStopsWhenABattleOpensAndWhenItCloses) {
    int stops = 0;
    host::DesktopHost::getInstance()->setVoiceDevice(std::make_unique<StopCounter>(&stops));
    // A voice message playing over paused music, with another one queued.
    auto playing = [] {
        // Playing flag, queue entry and paused music are set up anew before each step, since the
        // step before has cleared all three.
        isPlayingSpeech = true;
        addNewSpeechId(7);
        Utils::pauseMusic();
    };
    // The steps depend on their order: the second closes the battle the first one opened. The
    // counts run on and are not per step, so each step adds exactly one stop.
    struct Step {
        const char* name;
        std::function<void()> act;
        int stops;
    } steps[] = {
        {"a battle opens", [this] { start(BattleScript::scenario()); }, 1},
        {"the battle closes", [this] {
             battle()->closeBattle();
             eng::headless::step();
         },
         2},
    };
    for (const Step& s : steps) {
        playing();
        s.act();
        EXPECT_EQ(stops, s.stops) << s.name;
        EXPECT_FALSE(isPlayingSpeech) << s.name;
        EXPECT_EQ(velmora_getSpeechIdCount(), 0) << s.name;
        EXPECT_FALSE(Utils::hasPausedSound) << s.name << ": the music plays again";
    }
    // Lets go of the counting device while the local counter it points to still exists.
    host::DesktopHost::getInstance()->reset();
}
