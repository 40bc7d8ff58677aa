// The role list: the first visits of a process, selecting and entering, creating and
// deleting, the faction badges and looks, and the swing of the lights.
#include "RoleScreensFixture.h"

#include <cmath>
#include <cstdlib>

#include "Scene/LoadingLayer.h"
#include "Scene/RoleCreateLayer.h"
#include "Scene/RoleInfoPanel.h"
#include "Util/AnimationRole.h"
#include "eng/Menu.h"
#include "eng/Sprite.h"
#include "support/ShownTexts.h"
#include "support/PictureChildren.h"
#include "support/WireBytes.h"

using RoleListScreen = RoleScreens;

TEST_F(RoleListScreen, TheFirstVisitsOfAProcessOpenCreationOrEnterByThemselves) {
    // Creation opens by itself for an empty first list, and a second list of exactly one role
    // enters by itself. In [1], [2], [1] the second list has two roles, so it doesn't enter; the
    // third has one again, but by then the chance has passed, so 0 enters are expected.
    struct Case {
        const char* what;
        std::vector<int> visits;      // role counts of the successive lists
        bool createsOnFirst;
        size_t entersSent;            // 0x1001 frames after all visits
    } cases[] = {
        {"[0] opens creation", {0}, true, 0},
        {"[1], [1] enters on the second visit", {1, 1}, false, 1},
        {"[2], [1] enters on the second visit", {2, 1}, false, 1},
        {"[1], [2], [1] never enters on the third", {1, 2, 1}, false, 0},
        {"[0], [2] nothing on the second", {0, 2}, true, 0},
    };
    for (const Case& c : cases) {
        // The visit count outlives a screen, so each case sets it back. Otherwise [1], [1] would
        // start on its second visit, the case before having used up one, and would enter too
        // early.
        RoleListSceneLayer::resetVisitsForTest();
        // The peer keeps the frames of all the cases, so counting starts after those already
        // there.
        size_t before = peer.frames().size();
        for (size_t v = 0; v < c.visits.size(); ++v) {
            ASSERT_NE(visit(roles(c.visits[v])), nullptr) << c.what;
            if (v == 0) {
                EXPECT_EQ(RoleCreateLayer::getInstance() != nullptr, c.createsOnFirst) << c.what;
            }
        }
        // sentCodes() waits a while before it reads, so a late frame is counted in its own case
        // and doesn't slip into the next.
        std::vector<uint16_t> codes = sentCodes();
        size_t enters = 0;
        // Only 0x1001 counts, because opening creation sends a frame of its own, 0x1057.
        for (size_t i = before; i < codes.size(); ++i) enters += codes[i] == 0x1001;
        EXPECT_EQ(enters, c.entersSent) << c.what;
    }
}

TEST_F(RoleListScreen, TappingARoleSelectsItAndASecondTapEntersTheGame) {
    // roles(2) gives the ids 70 and 71. A first visit with two roles neither opens creation nor
    // enters, so nothing lies over the slots.
    RoleListSceneLayer* s = visit(roles(2));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->getMarker(), nullptr);
    // Slot 0 is selected from the start. The marker stands 10 left of the figure's place and 50
    // above it: (470, 190) here, and (270, 230) once slot 1 is chosen, whose figure is at (280,
    // 180).
    EXPECT_EQ(s->getMarker()->getPosition(), eng::Vec2(480 - 10, 270 - 130 + 50));
    // The panel of a slot has the tag 100 plus the slot's number, and only the selected role's
    // panel is visible.
    EXPECT_TRUE(s->getChildByTag(100)->isVisible());
    EXPECT_FALSE(s->getChildByTag(101)->isVisible());
    ASSERT_NE(s->getFigure(1), nullptr);
    EXPECT_EQ(s->getFigure(1)->getPosition(), eng::Vec2(480 - 200, 270 - 90));
    EXPECT_FLOAT_EQ(s->getFigure(1)->getScale(), 1.2f);

    // Slot 1 isn't selected yet, so this tap only moves the selection; the empty sentCodes() below
    // shows that it doesn't enter.
    s->onClickRole(s->getSlotButton(1));
    EXPECT_TRUE(s->getChildByTag(101)->isVisible());
    EXPECT_FALSE(s->getChildByTag(100)->isVisible());
    EXPECT_EQ(s->getMarker()->getPosition(), eng::Vec2(480 - 200 - 10, 270 - 90 + 50));
    EXPECT_EQ(s->getSelected(), 1);
    EXPECT_TRUE(sentCodes().empty());

    // The tapped slot is now the selected one, so this enters. The frame carries the account, the
    // id 71 of the role in slot 1, and 960 x 540, which is twice the centre (480, 270).
    s->onClickRole(s->getSlotButton(1));
    ASSERT_TRUE(peer.waitForFrames(1));
    EXPECT_EQ(peer.frames()[0],
              LoopbackPeer::frame(0x1001, support::WireBytes().str16("acc-1").i32(71).i32(0).i32(0).i32(960).i32(540).str()));
    auto* loading = dynamic_cast<LoadingLayer*>(LoadingLayer::getInstance());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->getParent(), s);
    EXPECT_EQ(loading->getLocalZOrder(), 100);
    // Read before the clock moves, so that the test needs no fixed percentage, only a rise.
    int first = loading->getPercent();
    eng::headless::advance(1.0f);
    EXPECT_GT(loading->getPercent(), first);  // the fake progress runs
}

TEST_F(RoleListScreen, AnEmptySlotOpensCreationUnlessTheListIsFull) {
    RoleListSceneLayer* s = visit(roles(2));  // first visit: nothing opens
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(RoleCreateLayer::getInstance(), nullptr);
    // Two roles fill slots 0 and 1, so slot 2 is free. Creation hides both panels but leaves the
    // selection at 0.
    s->onClickRole(s->getSlotButton(2));
    EXPECT_NE(RoleCreateLayer::getInstance(), nullptr);
    EXPECT_FALSE(s->getChildByTag(100)->isVisible());
    EXPECT_FALSE(s->getChildByTag(101)->isVisible());
    EXPECT_EQ(s->getSelected(), 0);

    // Showing a new screen also takes away the popup of the one before, so the null below means
    // that onClickNew() opened none.
    RoleListSceneLayer* full = visit(roles(3));
    ASSERT_NE(full, nullptr);
    full->onClickNew(nullptr);
    eng::headless::step();
    EXPECT_EQ(RoleCreateLayer::getInstance(), nullptr);
    EXPECT_TRUE(testsupport::shows(testsupport::msgboxText(), "您的角色已满，无法再创建!"));
}

TEST_F(RoleListScreen, DeleteSendsTheSelectedRoleAtOnceAndNothingWithoutRoles) {
    RoleListSceneLayer* none = visit({});
    ASSERT_NE(none, nullptr);
    ASSERT_NE(none->getMarker(), nullptr);
    EXPECT_FALSE(none->getMarker()->isVisible()) << "no role, no marker";
    // Both handlers are called without any role to act on and must add no frame to the one that
    // creation sends.
    none->onClickDel(nullptr);
    none->onClickEnter(nullptr);
    std::vector<uint16_t> codes = sentCodes();
    EXPECT_EQ(codes, std::vector<uint16_t>{0x1057});  // only the creation popup's name request

    RoleListSceneLayer* s = visit(roles(2));
    ASSERT_NE(s, nullptr);
    // Slot 0 is selected when the screen opens, so without this tap the delete would be for id 70
    // instead of 71.
    s->onClickRole(s->getSlotButton(1));
    s->onClickDel(nullptr);
    ASSERT_TRUE(peer.waitForFrames(2));
    // The name request of the first half is frame 0, so the delete is frame 1.
    EXPECT_EQ(peer.frames()[1], LoopbackPeer::frame(0x1019, support::WireBytes().u16(0).i32(71).str()));
    ASSERT_NE(s->getChildByTag(101), nullptr);  // no local change
}

TEST_F(RoleListScreen, BadgesByFactionAndUnknownLooksLeaveTheirPanels) {
    struct Case {
        int faction;
        const char* badge;
    } cases[] = {{0, "gui/d_ss.png"}, {1, "gui/d_kl.png"}, {2, "gui/d_by.png"}, {3, nullptr}, {-1, nullptr}};
    // 3 and -1 lie just outside the known factions 0 to 2 and give null, which a panel has to cope
    // with.
    for (const Case& c : cases) {
        if (c.badge) {
            EXPECT_STREQ(RoleInfoPanel::badgeOf(c.faction), c.badge);
        } else {
            EXPECT_EQ(RoleInfoPanel::badgeOf(c.faction), nullptr);
        }
    }
    // The fields are id, name, level, faction and look. One look contains path parts, the other is
    // merely unknown; both leave the figure null while the panel and the slot stay. Faction 7 has
    // no badge and faction 0 has one, hence the four and five children below.
    std::vector<FakeServices::Role> rs = {{1, "a", "1", 7, "../etc/x"}, {2, "<b>b</b>", "2", 0, "nosuchlook"}};
    RoleListSceneLayer* s = visit(rs);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getFigure(0), nullptr);
    EXPECT_EQ(s->getFigure(1), nullptr);
    auto* p0 = dynamic_cast<RoleInfoPanel*>(s->getChildByTag(100));
    auto* p1 = dynamic_cast<RoleInfoPanel*>(s->getChildByTag(101));
    ASSERT_NE(p0, nullptr);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p0->getChildrenCount(), 4u);  // background, name, level, badge background
    EXPECT_EQ(p1->getChildrenCount(), 5u);  // and the badge
    // The tags in the name must be shown as plain characters and not be read as markup.
    EXPECT_EQ(testsupport::labelTextUnder(p1).find("<b>b</b>") != std::string::npos, true);
    EXPECT_NE(s->getSlotButton(0), nullptr);
}

TEST_F(RoleListScreen, TheLightsFollowTheirSeed) {
    // Gives the rotation of both lights 1.7 s after a screen is shown. The seed has to be set
    // before the visit, because the new screen takes its swing from it.
    auto anglesAt = [&](long seed) {
        RoleListSceneLayer::setSwingSeedForTest(seed);
        RoleListSceneLayer* s = visit(roles(1));
        eng::headless::advance(1.7f);
        return std::pair<float, float>(s->getLight(0)->getRotation(), s->getLight(1)->getRotation());
    };
    // By the visit rule, the second of these screens has one role and enters by itself, yet its
    // lights must turn just as on the first.
    auto a = anglesAt(4711), b = anglesAt(4711), c = anglesAt(99);
    EXPECT_FLOAT_EQ(a.first, b.first);
    EXPECT_FLOAT_EQ(a.second, b.second);
    EXPECT_NE(a, c);
    EXPECT_LE(std::abs(a.first), 10.0f);
    EXPECT_LE(std::abs(a.second), 10.0f);

    // The angles the swing rule gives: each light reseeds the generator with the seed
    // (standing for the uptime) plus a draw, draws u, and from 0 turns to +-10 in
    // (10 - |d|) * 0.09 s, back to 0 in 0.9 s, to -+10 in 0.9 s ..., d = 20 u - 10.
    auto ruleAt = [](double u, double t) {
        // For u = 0.75, d is 5 and t1 is 0.45. At t = 1.708 the light has reached 10, come back to
        // 0 at 1.35 s and is on its way to -10: -10 * 0.358 / 0.9, about -3.98.
        double d = u * 10 * 2 - 10, e = std::fabs(d), far = d < 0 ? -10 : 10, t1 = (10 - e) * 0.9 / 10;
        // With d = -10, t1 is 0 and this test fails for t = 0, so nothing is divided by 0. The
        // last return covers only the swing to the other side, which ends at t1 + 1.8 s; 1.708 s
        // is within it even then.
        if (t < t1) return far * t / t1;
        if (t < t1 + 0.9) return far * (1 - (t - t1) / 0.9);
        return -far * (t - t1 - 0.9) / 0.9;
    };
    for (long seed : {4711L, 99L}) {
        // The order of the calls matters: the reseed for light B draws from the generator as light
        // A left it. lrand48() gives 0 to 2^31 - 1, so u runs from 0 up to, but not including, 1.
        srand48(seed);
        srand48(seed + lrand48());
        double uA = static_cast<double>(lrand48()) / 2147483648.0;
        srand48(seed + lrand48());
        double uB = static_cast<double>(lrand48()) / 2147483648.0;
        // After the first turn a light moves 10 degrees in 0.9 s, about 11.1 a second. Half a
        // frame of 1/60 s is thus some 0.09 degrees, well within the tolerance of 0.25.
        std::pair<float, float> got = seed == 99 ? c : a;
        // Within the one frame the screen is shown before the clock is advanced.
        EXPECT_NEAR(got.first, ruleAt(uA, 1.7 + 1.0 / 120), 0.25) << seed;
        EXPECT_NEAR(got.second, ruleAt(uB, 1.7 + 1.0 / 120), 0.25) << seed;
    }
}

// Taps where the design puts things: near the corners of the 140 x 140 slot areas (which
// lie under the background) and on the three bottom buttons, in one visit with two roles.
TEST_F(RoleListScreen, TapsReachTheSlotsAndTheBottomButtonsWhereTheyStand) {
    RoleListSceneLayer* s = visit(roles(2));  // the first visit opens nothing by itself
    ASSERT_NE(s, nullptr);
    // The slot areas have their centres at (470, 190), (280, 200) and (680, 200) and reach 70 to
    // each side, so a tap 65 away on both axes is 5 inside a corner.
    const float cx = 480, cy = 270, bottom = 0;
    const eng::Vec2 returnButton(177, 35);  // of the creation popup
    // The cases build on each other. Tapping the selected slot again would enter the game, so
    // slots 1, 0 and 1 take turns, and delete then acts on slot 1. Closing creation doesn't bring
    // the panels back, so "create" still expects both hidden.
    struct Case {
        const char* what;
        eng::Vec2 at;
        int selected;      // afterwards
        bool panel0, panel1;
        bool opensCreation;
        uint16_t sent;     // 0: nothing
    } cases[] = {
        {"slot 1, upper right corner", {cx - 200 + 65, cy - 70 + 65}, 1, false, true, false, 0},
        {"slot 0, lower left corner", {cx - 10 - 65, cy - 80 - 65}, 0, true, false, false, 0},
        {"slot 1, lower left corner", {cx - 200 - 65, cy - 70 - 65}, 1, false, true, false, 0},
        {"delete", {cx, bottom + 50}, 1, false, true, false, 0x1019},
        {"empty slot 2, lower right corner: every panel hides", {cx + 200 + 65, cy - 70 - 65}, 1, false, false, true, 0x1057},
        {"create", {cx - 200, bottom + 50}, 1, false, false, true, 0x1057},
    };
    // The total of frames expected so far, since the peer keeps them all.
    size_t frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        eng::headless::tap(c.at);
        eng::headless::step();
        EXPECT_EQ(s->getSelected(), c.selected);
        EXPECT_EQ(s->getChildByTag(100)->isVisible(), c.panel0);
        EXPECT_EQ(s->getChildByTag(101)->isVisible(), c.panel1);
        RoleCreateLayer* popup = RoleCreateLayer::getInstance();
        EXPECT_EQ(popup != nullptr, c.opensCreation);
        if (popup) {
            EXPECT_EQ(popup->getParent(), s);
            EXPECT_EQ(popup->getLocalZOrder(), 10);
        }
        if (c.sent) {
            ++frames;
            ASSERT_TRUE(peer.waitForFrames(frames));
        }
        std::vector<uint16_t> codes = sentCodes();
        // Comparing the exact total also catches a frame too many, whether from this tap or from
        // closing the popup in the case before.
        ASSERT_EQ(codes.size(), frames);
        if (c.sent) {
            EXPECT_EQ(codes.back(), c.sent);
        }
        if (popup) {
            // The popup has to be closed, because the next tap is meant for the screen under it.
            eng::headless::tap(returnButton);
            eng::headless::step();
            EXPECT_EQ(RoleCreateLayer::getInstance(), nullptr) << "its return button closes it";
        }
    }
    EXPECT_EQ(peer.frames()[0], LoopbackPeer::frame(0x1019, support::WireBytes().u16(0).i32(71).str()));
    // A sender of no slot is refused; no sender at all stands for slot 0.
    eng::Node* stranger = eng::Node::create();
    stranger->setTag(7);
    // If tag 7 were taken for an empty slot, creation would open here.
    s->onClickRole(stranger);
    EXPECT_EQ(RoleCreateLayer::getInstance(), nullptr);
    EXPECT_EQ(s->getSelected(), 1);
    // Slot 1 is selected at this point, so standing for slot 0 makes this a first tap: it selects
    // and shows the panel but sends nothing.
    s->onClickRole(nullptr);
    EXPECT_EQ(s->getSelected(), 0);
    EXPECT_TRUE(s->getChildByTag(100)->isVisible());
    EXPECT_EQ(sentCodes().size(), frames);
    // The enter button acts on the selected role, by now the one in slot 0 with id 70.
    eng::headless::tap({cx + 200, bottom + 50});
    ASSERT_TRUE(peer.waitForFrames(frames + 1));
    EXPECT_EQ(peer.frames().back(),
              LoopbackPeer::frame(0x1001, support::WireBytes().str16("acc-1").i32(70).i32(0).i32(0).i32(960).i32(540).str()));
    ASSERT_NE(LoadingLayer::getInstance(), nullptr);
    EXPECT_EQ(LoadingLayer::getInstance()->getParent(), s);
}

// The stack of the screen, bottom to top: the slot areas (under the background), the
// background, the lights and the marker, the figures, the bottom buttons, the panels.
TEST_F(RoleListScreen, ItsPartsStackAndPlayAsTheDesignSays) {
    RoleListSceneLayer* s = visit(roles(2));
    ASSERT_NE(s, nullptr);
    const float cx = 480, cy = 270;
    // The background is found by its picture, and there must be exactly one, as its first match is
    // used below.
    std::vector<eng::Sprite*> background = testsupport::childSpritesShowing(s, "gameui/face3.png");
    ASSERT_EQ(background.size(), 1u);
    EXPECT_EQ(background[0]->getPosition(), eng::Vec2(cx, cy));
    struct Part {
        const char* what;
        eng::Node* node;
        int z;
    } parts[] = {
        {"slot menu", s->getSlotButton(0)->getParent(), 0}, {"background", background[0], 1},
        {"light A", s->getLight(0), 2},                    {"light B", s->getLight(1), 2},
        {"marker", s->getMarker(), 2},                     {"figure 0", s->getFigure(0), 3},
        {"figure 1", s->getFigure(1), 3},                  {"panel 0", s->getChildByTag(100), 5},
        {"panel 1", s->getChildByTag(101), 5},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.what);
        ASSERT_NE(p.node, nullptr);
        EXPECT_EQ(p.node->getLocalZOrder(), p.z);
    }
    int buttonMenus = 0;
    // The slot areas are a menu too, so that one is left out by its address. What remains must be
    // a single menu with the three bottom buttons.
    for (eng::Node* child : s->getChildren())
        if (dynamic_cast<eng::Menu*>(child) && child != s->getSlotButton(0)->getParent()) {
            ++buttonMenus;
            EXPECT_EQ(child->getLocalZOrder(), 4);
            EXPECT_EQ(child->getChildrenCount(), 3u);
        }
    EXPECT_EQ(buttonMenus, 1);
    EXPECT_EQ(s->getLight(0)->getPosition(), eng::Vec2(cx + 210, cy + 130));
    EXPECT_EQ(s->getLight(1)->getPosition(), eng::Vec2(cx + 380, cy + 110));
    // (0.5, 1) is the middle of the top edge. A node turns round its anchor, so the top stays put
    // and the lower end swings.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(s->getLight(i)->getAnchorPoint(), eng::Vec2(0.5f, 1)) << "hung from the top";
    // The marker and the figures loop their actions.
    EXPECT_EQ(s->getMarker()->getCurrentAction(), "show");
    EXPECT_EQ(s->getFigure(0)->getCurrentAction(), "stand_8");
    // After half a minute an action played just once would have run out, so still playing and not
    // finished means that it repeats.
    eng::headless::advance(30);
    for (AnimationRole* a : {s->getMarker(), s->getFigure(0), s->getFigure(1)}) {
        EXPECT_TRUE(a->isPlaying()) << a->getAnimationName();
        EXPECT_FALSE(a->isFinished()) << a->getAnimationName();
    }
}
