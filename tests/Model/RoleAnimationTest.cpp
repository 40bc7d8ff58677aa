// Map roles: their actions by direction, labels, chat bubble, shading and task icon.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Util/AnimationRole.h"
#include "eng/CallFunc.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Texture2D.h"
#include "eng/Sprite.h"
#include "gui/RichText.h"
#include "support/MapWorldFixture.h"

using support::MapWorldTest;

namespace {
// Adds nothing to the shared map fixture; it gives these tests a suite name of their own.
class RoleAnimation : public MapWorldTest {};

// The placeholder text matches no expected action, so a role that lost its body shows up as a
// failed comparison instead of a null dereference.
std::string action(VelmoraRole* r) { return r->getBodyNode() ? r->getBodyNode()->getCurrentAction() : "<no body>"; }
} // namespace

TEST_F(RoleAnimation, ActionNamesFollowTheDirection) {
    // Direction 8 is the unset value, while direction 0 borrows the suffix 8 for its own run and
    // stand actions. Attack, hurt and death have two variants: 0 to 3 and the unset 8 use "_1", 4
    // to 7 use "_2".
    struct Case {
        int direction;
        const char* run;
        const char* stand;
        const char* side;
    } cases[] = {
        {8, "", "stand_8", "_1"},         {0, "run_8", "stand_8", "_1"}, {1, "run_1", "stand_1", "_1"},
        {2, "run_2", "stand_2", "_1"},    {3, "run_3", "stand_3", "_1"}, {4, "run_4", "stand_4", "_2"},
        {5, "run_5", "stand_5", "_2"},    {6, "run_6", "stand_6", "_2"}, {7, "run_7", "stand_7", "_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        VelmoraRole* r = role(1, 100, 100);
        r->direction = c.direction;
        // Running comes first on the new role because the row for direction 8 expects an empty
        // action name, and that shows nothing was played only while no earlier action has been
        // started.
        r->run();
        EXPECT_EQ(action(r), c.run) << "run with the direction unset plays nothing";
        EXPECT_EQ(r->getActionState(), 2);
        r->stand();
        EXPECT_EQ(action(r), c.stand);
        EXPECT_EQ(r->getActionState(), 1);
        EXPECT_EQ(r->direction, c.direction) << "standing keeps an unset direction unset";
        r->attack(nullptr);
        EXPECT_EQ(action(r), std::string("atk") + c.side);
        r->hurt(nullptr);
        EXPECT_EQ(action(r), std::string("hurt") + c.side);
        // Death comes last because it may change the direction: an unset 8 becomes 0, which would
        // spoil the check that standing leaves it at 8.
        r->die(nullptr);
        EXPECT_EQ(action(r), std::string("die") + c.side);
        EXPECT_EQ(r->direction, c.direction == 8 ? 0 : c.direction) << "death sets an unset direction";
    }
}

TEST_F(RoleAnimation, NpcsStandOnOneActionMirroredWhenFacingLeft) {
    // NPCs have one standing picture, so the facing shows in the flip: the left-hand directions 4,
    // 6 and 7 are mirrored, 0, 2 and 3 are not, and the unset 8 counts as not mirrored.
    struct Case {
        int direction;
        bool mirrored;
    } cases[] = {{0, false}, {2, false}, {3, false}, {4, true}, {6, true}, {7, true}, {8, false}};
    for (const Case& c : cases) {
        auto* npc = role<VelmoraNpcRole>(5, 10, 10, "npc_elder");
        npc->direction = c.direction;
        npc->stand();
        EXPECT_EQ(action(npc), "stand_1") << c.direction;
        ASSERT_NE(npc->getBodyNode()->getSprite(), nullptr);
        EXPECT_EQ(npc->getBodyNode()->getSprite()->isFlippedX(), c.mirrored) << c.direction;
    }
}

TEST_F(RoleAnimation, TurningBackReversesTheFacingWithoutPlaying) {
    // Turning back is half a turn of eight directions, (from + 4) % 8: 6 gives 10 % 8 = 2, and the
    // unset 8 gives 12 % 8 = 4, the same as from direction 0.
    struct Case {
        int from, to;
    } cases[] = {{1, 5}, {8, 4}, {6, 2}, {0, 4}, {4, 0}};
    for (const Case& c : cases) {
        VelmoraRole* r = role(1, 0, 0);
        r->direction = c.from;
        // Running puts the action state at 2, so the 1 read after the turn must come from
        // turnBackFace() itself.
        r->run();
        r->turnBackFace();
        EXPECT_EQ(r->direction, c.to) << c.from;
        EXPECT_EQ(r->getActionState(), 1);
    }
}

TEST_F(RoleAnimation, TitleHangsUnderTheFeetAndTheNameUnderTheTitle) {
    VelmoraRole* titled = role(1, 0, 0, "xzn", "name", "title");
    auto* title = dynamic_cast<RichText*>(titled->getChildByTag(10001));
    auto* name = dynamic_cast<RichText*>(titled->getChildByTag(10000));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(name, nullptr);
    // With the anchor at the middle of the top edge, position (0, 0) puts the top of the text at
    // the role's origin and lets it hang down from there.
    EXPECT_EQ(title->getAnchorPoint(), eng::Vec2(0.5f, 1));
    EXPECT_EQ(title->getPosition(), eng::Vec2(0, 0));
    EXPECT_EQ(title->getLocalZOrder(), 1);
    EXPECT_GT(title->getHeight(), 0);
    EXPECT_EQ(name->getAnchorPoint(), eng::Vec2(0.5f, 1));
    EXPECT_EQ(name->getLocalZOrder(), 1);
    // The name starts where the title ends: a title 20 high would put it at y = -20. The height is
    // read from the title because it depends on how the text was laid out.
    EXPECT_EQ(name->getPosition(), eng::Vec2(0, -static_cast<float>(title->getHeight())));
    EXPECT_FALSE(name->areLinksAllowed());
    EXPECT_FALSE(title->areLinksAllowed());

    VelmoraRole* plain = role(2, 0, 0, "xzn", "name");
    ASSERT_NE(plain->getChildByTag(10000), nullptr);
    EXPECT_EQ(plain->getChildByTag(10000)->getPosition(), eng::Vec2(0, 0)) << "no title: the name at the feet";
    EXPECT_EQ(plain->getChildByTag(10001), nullptr);
}

TEST_F(RoleAnimation, EveryEndCallbackRuns) {
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_FIXTURES "/mapworld", true);
    struct Case {
        const char* name;
        const char* look;
        int direction;
        int kind;  // 0 attack, 1 hurt, 2 die
        // The shared death names its actions by the bare side number, without the "die_" prefix:
        // direction 5 belongs to the second side and gives "2", direction 1 gives "1".
        const char* sharedDeath;  // the action of the "commonDie" child, or null when unused
    } cases[] = {
        {"attack played", "xzn", 1, 0, nullptr},
        {"hurt played", "xzn", 6, 1, nullptr},
        {"death played", "xzn", 2, 2, nullptr},
        {"a look without die_2 falls back to the shared death", "nodie2", 5, 2, "2"},
        {"a look with die_1 plays its own", "nodie2", 1, 2, nullptr},
        {"no body: attack", "no_such_look", 1, 0, nullptr},
        {"no body: hurt", "no_such_look", 1, 1, nullptr},
        {"no body: death falls back to the shared death", "no_such_look", 1, 2, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stage for each row keeps the role of the row before out of this one, and the step
        // lets the scene change happen before the new role is added.
        eng::Scene* stage = eng::Scene::create();
        eng::Director::getInstance()->replaceScene(stage);
        eng::headless::step();
        VelmoraRole* r = role(1, 0, 0, c.look);
        stage->addChild(r);
        r->direction = c.direction;
        // A counter rather than a flag, so that a callback fired twice in the 3 seconds below
        // fails as well as one that is lost.
        int ran = 0;
        eng::CallFunc* done = eng::CallFunc::create([&ran] { ++ran; });
        if (c.kind == 0) r->attack(done);
        if (c.kind == 1) r->hurt(done);
        if (c.kind == 2) r->die(done);
        // Looked up before any frame runs: the shared death has to be in place as soon as die()
        // returns, although the callback comes later.
        auto* shared = dynamic_cast<AnimationRole*>(r->getChildByTag(10005));
        if (c.sharedDeath) {
            ASSERT_NE(shared, nullptr);
            EXPECT_EQ(shared->getAnimationName(), "commonDie");
            EXPECT_EQ(shared->getCurrentAction(), c.sharedDeath);
        } else {
            EXPECT_EQ(shared, nullptr);
        }
        // The rule holds for the rows without a body too, where nothing can play: a caller can
        // finish its own changes after the call before the callback runs.
        EXPECT_EQ(ran, 0) << "never inside the call";
        eng::headless::advance(3.0f);
        EXPECT_EQ(ran, 1);
        if (c.sharedDeath) {
            r->stand();
            EXPECT_EQ(r->getChildByTag(10005), nullptr) << "standing removes the shared death";
        }
    }
    // Neither the action nor the shared death can play: still once, on the next frame.
    eng::headless::step();
    // The stage pointers of the loop are out of scope here, so the scene of the last row is
    // fetched again to hold the bare role.
    eng::Scene* stage = eng::Director::getInstance()->getRunningScene();
    VelmoraRole* bare = new VelmoraRole;  // no look at all
    stage->addChild(bare);
    int ran = 0;
    eng::LogCapture log;
    // A look name with a path in it is refused and logged once, which leaves the role without a
    // body. The attack then has nothing to play, and its callback has to arrive one frame later.
    // The log capture is created beforehand so that it sees the message.
    bare->lookType = getStringCopy("../escape");
    bare->initRoleAni();
    EXPECT_EQ(log.count("animation name refused"), 1u);
    EXPECT_EQ(bare->getBodyNode(), nullptr);
    bare->attack(eng::CallFunc::create([&ran] { ++ran; }));
    EXPECT_EQ(ran, 0);
    eng::headless::step();
    EXPECT_EQ(ran, 1);
}

TEST_F(RoleAnimation, TheBubbleStaysFiveSecondsFromTheFirstCall) {
    enterMap(9002, 9002);
    VelmoraRole* me = addMe(1, 1500, 1000);
    const std::string first = "hello", second = "again";
    me->chatText = getStringCopy(first.c_str());
    me->chatTextLen = 5;
    me->showChat(false);
    eng::Node* bubble = me->getChildByTag(444);
    ASSERT_NE(bubble, nullptr);
    // The bubble sits 2 points above the body at a whole number: a body 97.6 high gives 99.6, cut
    // to 99.
    EXPECT_FLOAT_EQ(bubble->getPositionY(), std::trunc(me->getBodyNode()->getHeight() + 2));
    // A half-transparent 184-wide background 4 points taller than the text, the text 180
    // wide on top of it, both standing on the bubble's base.
    eng::Scale9Sprite* bg = nullptr;
    RichText* text = nullptr;
    // The parts are told apart by type, so the test does not depend on the order in which they
    // were added.
    for (eng::Node* n : bubble->getChildren()) {
        if (auto* s9 = dynamic_cast<eng::Scale9Sprite*>(n)) bg = s9;
        if (auto* t = dynamic_cast<RichText*>(n)) text = t;
    }
    ASSERT_NE(bg, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(bg->getTexture(), nullptr);
    const std::string picture = bg->getTexture()->getPath();
    // Just the tail of the path is compared, so the folder the picture was found in does not
    // matter.
    EXPECT_EQ(picture.substr(picture.size() - std::string("gui/bg_edit2.png").size()), "gui/bg_edit2.png");
    EXPECT_EQ(text->getWidth(), 180);
    EXPECT_GT(text->getHeight(), 0);
    // The margin is 2 points on each side: 180 + 4 = 184 wide, and a text 20 high gets a
    // background of 24, with the text raised by 2 below.
    EXPECT_EQ(bg->getContentSize(), eng::Size(184, static_cast<float>(text->getHeight() + 4)));
    EXPECT_EQ(bg->getAnchorPoint(), eng::Vec2(0.5f, 0));
    EXPECT_EQ(bg->getPosition(), eng::Vec2(0, 0));
    EXPECT_EQ(bg->getOpacity(), 128);
    EXPECT_EQ(text->getAnchorPoint(), eng::Vec2(0.5f, 0));
    EXPECT_EQ(text->getPosition(), eng::Vec2(0, 2));
    EXPECT_GT(text->getLocalZOrder(), bg->getLocalZOrder()) << "the text above its background";
    eng::headless::advance(3.0f);
    // The old copy is freed before the pointer is overwritten. The length can stay at 5 because
    // "again" has as many letters as "hello".
    VELMORA_FREE(me->chatText);
    me->chatText = getStringCopy(second.c_str());
    me->showChat(false);
    eng::Node* replaced = me->getChildByTag(444);
    ASSERT_NE(replaced, nullptr);
    EXPECT_NE(replaced, bubble);
    // 3.0 + 1.9 = 4.9 s is just short of the five seconds counted from the first call, and the
    // next 0.2 s passes them at 5.1 s. The second bubble therefore lives for about 2 s.
    eng::headless::advance(1.9f);
    EXPECT_EQ(me->getChildByTag(444), replaced);
    eng::headless::advance(0.2f);
    EXPECT_EQ(me->getChildByTag(444), nullptr) << "the first call's removal takes the second bubble";
    // No text, or an empty one: nothing.
    me->chatTextLen = 0;
    // The text still holds "again" here; the length of 0 alone keeps the bubble from appearing.
    me->showChat(false);
    EXPECT_EQ(me->getChildByTag(444), nullptr);
}

TEST_F(RoleAnimation, AKeptBubbleStaysAHundredPointsBelowTheTop) {
    enterMap(9002, 9002);
    VelmoraRole* me = addMe(1, 1500, 1000);
    // A player near the top of the screen: its bubble would reach above it.
    VelmoraRole* high = addPlayer(2, 1500, 760);
    eng::headless::step();
    high->chatText = getStringCopy("up here");
    high->chatTextLen = 7;
    high->showChat(true);
    eng::Node* bubble = high->getChildByTag(444);
    ASSERT_NE(bubble, nullptr);
    const float screenY = high->convertToWorldSpace(eng::Vec2(0, 0)).y;
    EXPECT_FLOAT_EQ(screenY, 510);  // 540 - (760 - 730)
    // The view is 540 high and centred on the main role at y 1000, so its top is at map y 730 and
    // this role stands 30 below it, at screen y 510. The bubble goes to 540 - 100 - 510 = -70,
    // below the role's own origin.
    EXPECT_FLOAT_EQ(bubble->getPositionY(), std::trunc(540 - 100 - screenY));
    (void)me;
}

TEST_F(RoleAnimation, ShadedCellsDrawTheRoleAtOpacity164) {
    enterMap(9002, 9002);
    VelmoraRole* me = addMe(1, 1500, 1000);
    // Shaded and plain cells alternate on one role, so the rows also show that leaving the pond
    // restores 255 and that entering it again dims the role again.
    struct Case {
        const char* name;
        int x, y;
        int opacity;
    } cases[] = {{"pond", 1720, 1090, 164}, {"plaza", 1500, 1000, 255}, {"pond again", 1740, 1080, 164},
                 {"grey statue", 1410, 1170, 255}};
    for (const Case& c : cases) {
        me->updatePosition(c.x, c.y);
        me->stand();
        EXPECT_EQ(me->getBodyNode()->getOpacity(), c.opacity) << c.name;
    }
}

TEST_F(RoleAnimation, TaskStatesShowTheirBobbingIcon) {
    enterMap(9001, 9001);
    // The order matters: state 3 follows state 2 on the same NPC, so the missing icon there proves
    // that the old one was removed.
    struct Case {
        int state;
        const char* icon;
    } cases[] = {{1, "gui/fh_gt.png"}, {2, "gui/fh_wh.png"}, {3, ""}, {0, ""}};
    VelmoraNpcRole* npc = addNpc(7, 500, 500, "elder", 1);
    for (const Case& c : cases) {
        npc->updateNpcTaskState(c.state);
        eng::Node* icon = npc->getChildByTag(101);
        EXPECT_EQ(npc->getTaskIcon(), c.icon);
        if (!*c.icon) {
            EXPECT_EQ(icon, nullptr) << c.state;
            continue;
        }
        ASSERT_NE(icon, nullptr) << c.state;
        EXPECT_EQ(icon->getLocalZOrder(), 0);
        EXPECT_EQ(icon->getPosition(), eng::Vec2(0, npc->getBodyNode()->getHeight()));
        // The icon rises 5 points in a quarter of a second and is back after another quarter. The
        // tolerance of 0.6 leaves room for the position falling between frames.
        eng::headless::advance(0.25f);
        EXPECT_NEAR(icon->getPositionY(), npc->getBodyNode()->getHeight() + 5, 0.6);
        eng::headless::advance(0.25f);
        EXPECT_NEAR(icon->getPositionY(), npc->getBodyNode()->getHeight(), 0.6);
    }
}

TEST_F(RoleAnimation, TheBodySwaysBetweenItsExtremes) {
    VelmoraRole* r = role(1, 0, 0);
    eng::Scene* stage = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(stage);
    stage->addChild(r);
    AnimationRole* body = r->getBodyNode();
    // The starting angle is read, not assumed, and the times below are derived from it. The sway
    // covers 0.6 in 0.9 s, so a start at 0.3 needs 0.3 * 1.5 = 0.45 s to reach its extreme.
    const float a = body->getRotation();
    ASSERT_GE(a, -0.6f);
    ASSERT_LT(a, 0.6f);
    // The width follows the angle: 1 at either extreme and 0.98 upright. At 0.3 it is 1 - 0.02 *
    // 0.3 / 0.6 = 0.99.
    EXPECT_NEAR(body->getScaleX(), 1 - 0.02f * (0.6f - std::fabs(a)) / 0.6f, 1e-5);
    eng::headless::step(0);
    eng::headless::advance((0.6f - std::fabs(a)) * 1.5f);
    EXPECT_NEAR(std::fabs(body->getRotation()), 0.6f, 0.02f) << "at an extreme";
    EXPECT_NEAR(body->getScaleX(), 1.0f, 0.002f);
    eng::headless::advance(0.9f);
    EXPECT_NEAR(body->getRotation(), 0.0f, 0.02f) << "upright";
    EXPECT_NEAR(body->getScaleX(), 0.98f, 0.002f);
    // The body first swings outward on the side where it starts, a start at 0 counting as
    // positive, so the second extreme has the opposite sign.
    const float extreme = a >= 0 ? 0.6f : -0.6f;
    eng::headless::advance(0.9f);
    EXPECT_NEAR(body->getRotation(), -extreme, 0.02f) << "at the other extreme";
    EXPECT_NEAR(body->getScaleX(), 1.0f, 0.002f);
    eng::headless::advance(0.9f);
    EXPECT_NEAR(body->getRotation(), 0.0f, 0.02f) << "upright again";
    EXPECT_NEAR(body->getScaleX(), 0.98f, 0.002f);
    // This closes the cycle: from 0.3 the parts are 0.45 + 3 * 0.9 + 0.45 = 3.6 s, and the body
    // passes its starting angle in the starting direction.
    eng::headless::advance(std::fabs(a) * 1.5f);
    EXPECT_NEAR(body->getRotation(), a, 0.02f) << "back where it started, 3.6 s on";
    EXPECT_NEAR(body->getScaleX(), 1 - 0.02f * (0.6f - std::fabs(a)) / 0.6f, 0.002f);
}

TEST_F(RoleAnimation, TheOverlayIsTintedAndPlaysTheBodysActions) {
    // Built by hand because the overlay name and the tint have to be set before initRoleAni()
    // creates the body.
    auto* r = new VelmoraRole;  // autoreleased
    r->roleId = 1;
    r->lookType = getStringCopy("xzn");
    r->boundAniType = getStringCopy("wing");
    r->r = 10;
    r->g = 200;
    r->b = 30;
    r->initRoleAni();
    ASSERT_NE(r->getBodyNode(), nullptr);
    AnimationRole* overlay = nullptr;
    // The overlay is a child of the body, not of the role, and its bound flag tells it from other
    // animations there.
    for (eng::Node* n : r->getBodyNode()->getChildren())
        if (auto* a = dynamic_cast<AnimationRole*>(n); a && a->isBound()) overlay = a;
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getAnimationName(), "wing");
    EXPECT_EQ(overlay->getColor(), eng::Color3B(10, 200, 30));
    r->direction = 2;
    r->run();
    EXPECT_EQ(overlay->getCurrentAction(), "run_2");
}
