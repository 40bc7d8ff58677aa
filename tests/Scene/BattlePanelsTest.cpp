// The command panels of a battle: the round plate, the countdown, the hero and pet panels
// with their captions, node ids and grey 技能, the skill wheels, the one-button menus, the
// battle inventory, the tutorial that points at the panel, and a whole command round
// played by taps against the game server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Model/VelmoraBattleRole.h"
#include "Scene/BattleLayer.h"
#include "Scene/GuideLayer.h"
#include "Scene/PackageLayer.h"
#include "Util/AnimationRole.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Headless.h"
#include "eng/Label.h"
#include "eng/Menu.h"
#include "eng/RefInt.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/SpriteFrame.h"
#include "eng/SpriteFrameCache.h"
#include "eng/Texture2D.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/RichText.h"
#include "support/BattleHarness.h"
#include "support/WireBytes.h"

using support::BattleFighter;
using support::BattleHarness;
using support::BattleScript;
using support::markedSlot;
using support::BattleSkill;
using support::WireBytes;

namespace {
using BattlePanels = BattleHarness;
using BattlePanelsOnline = support::OnlineBattleHarness;

// Panels stand on this point and their buttons are placed relative to it, so a button at (-85, 49)
// is tapped on the screen at (395, 319).
constexpr float kCentreX = 480, kCentreY = 270;  // the visible centre of 960 x 540

// Walks the whole subtree, the given node included, parents before children. Buttons sit in a menu
// below their panel, so looking at direct children alone would miss them.
void collectButtons(eng::Node* n, std::vector<QNButton*>& out) {
    if (auto* b = dynamic_cast<QNButton*>(n)) out.push_back(b);
    for (eng::Node* c : n->getChildren()) collectButtons(c, out);
}

// A null node gives an empty list. That lets a test pass the result of a tag lookup straight in
// and fail on the missing button instead of crashing.
std::vector<QNButton*> buttonsUnder(eng::Node* n) {
    std::vector<QNButton*> out;
    if (n) collectButtons(n, out);
    return out;
}

// Searches inside the markup, since the caption text is wrapped in its style. Buttons without a
// caption, such as the icon buttons of a skill wheel, simply do not match.
bool hasCaption(QNButton* b, const char* caption) {
    return b->getCaption() && b->getCaption()->getMarkup().find(caption) != std::string::npos;
}

// Returns the first match in depth-first order, or null when no button matches or the panel itself
// is missing.
QNButton* captioned(eng::Node* under, const char* caption) {
    for (QNButton* b : buttonsUnder(under))
        if (hasCaption(b, caption)) return b;
    return nullptr;
}

// Builds the expected markup with the same function the styled texts use, so tests compare whole
// styles without spelling out the markup. The buffer comes back with its length and belongs to the
// caller, hence the free after copying; a null result becomes an empty string.
std::string wrapped(const char* text, const FontStyle& style) {
    int len = 0;
    char* m = RichText::wrapFontStyle(text, static_cast<int>(std::strlen(text)), style, &len);
    std::string out = m ? std::string(m, static_cast<size_t>(len)) : std::string();
    std::free(m);
    return out;
}

// Size 24, stroke 1 in black, the title font, pale yellow: every panel button's caption.
std::string captionMarkup(const char* caption) {
    FontStyle s(24, FontStyle::FONT_LISHU, eng::Color3B(255, 255, 175));
    s.strokeSize = 1;
    s.strokeColor = eng::Color3B(0, 0, 0);
    return wrapped(caption, s);
}

// The length test has to come first: the sizes are unsigned, and a tail longer than the string
// would turn the subtraction into a huge offset.
bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Compares the end of the texture path, so the folder the picture was found in does not matter. A
// null node, or one that is not a sprite, is just no match.
bool showsPicture(eng::Node* n, const char* file) {
    auto* s = dynamic_cast<eng::Sprite*>(n);
    return s && s->getTexture() && endsWith(s->getTexture()->getPath(), file);
}

// For pictures cut from a sheet: the texture path would name the whole sheet, so the frame's own
// name is compared, and in full.
bool showsFrame(eng::Node* n, const char* frame) {
    auto* s = dynamic_cast<eng::Sprite*>(n);
    return s && s->getSpriteFrame() && s->getSpriteFrame()->getName() == frame;
}

// The direct child of `under` that shows the picture (a file or a sheet frame), or null.
eng::Node* pictureChild(eng::Node* under, const char* name) {
    for (eng::Node* c : under->getChildren())
        if (showsPicture(c, name) || showsFrame(c, name)) return c;
    return nullptr;
}

// With the default tag the first label among the direct children is read; a tag of 0 or more picks
// one label. The two placeholder texts make a failed comparison say whether the panel or its label
// was missing.
std::string labelOf(eng::Node* panel, int tag = -1) {
    if (!panel) return "<no panel>";
    for (eng::Node* c : panel->getChildren())
        if (auto* l = dynamic_cast<eng::Label*>(c); l && (tag < 0 || c->getTag() == tag)) return l->getString();
    return "<no label>";
}

// The id is kept in an integer object on a tagged child of the button. A button without that
// child, such as 返回, gives -1, which no skill built here uses.
int skillIdOf(QNButton* b) {
    eng::Node* n = b->getChildByTag(BattleLayer::kSkillIdTag);
    auto* id = n ? dynamic_cast<eng::RefInt*>(n->getUserObject()) : nullptr;
    return id ? id->getValue() : -1;
}

// Skill ids by list and entry: list k (0-2), entry e -> 50 + 10 k + e.
std::vector<BattleSkill> skills(int list, int count, int cost = 0) {
    std::vector<BattleSkill> out;
    // skills(1, 2) gives ids 60 and 61, named 技10 and 技11. More than ten entries run into the ids
    // of the next list: 127 in list 0 end at 176, so such a list is used with the other two empty.
    for (int e = 0; e < count; ++e)
        out.push_back({50 + 10 * list + e, "技" + std::to_string(list) + std::to_string(e), "jn_fire.png", cost});
    return out;
}

// Replaces all three lists of the scenario's hero (index 0) and pet (index 1), so none of the
// scenario's own skills remain. By default the pet gets a single skill in its first list, enough
// to keep its 技能 active.
BattleScript heroWithLists(int a, int b, int c, int pet0 = 1, int pet1 = 0, int pet2 = 0) {
    BattleScript s = BattleScript::scenario();
    BattleFighter& hero = s.fighters[0];
    hero.skills[0] = skills(0, a);
    hero.skills[1] = skills(1, b);
    hero.skills[2] = skills(2, c);
    BattleFighter& pet = s.fighters[1];
    pet.skills[0] = skills(0, pet0);
    pet.skills[1] = skills(1, pet1);
    pet.skills[2] = skills(2, pet2);
    return s;
}


// A node with an id on the running scene, outside the battle, for a tutorial to point at.
eng::Node* idNodeOnScene(int id) {
    eng::Node* n = eng::Node::create();
    n->setContentSize(eng::Size(40, 40));
    n->setPosition(100, 100);
    n->setNodeId(id);
    eng::Director::getInstance()->getRunningScene()->addChild(n);
    return n;
}

void openGuide(int id) {
    const char tip[] = "tip";
    // The length leaves out the terminating zero: the array has 4 bytes and the tip 3.
    GuideLayer::show(id, getStringCopy(tip), static_cast<int>(sizeof tip - 1));
}
} // namespace

// Starts two rounds below the limit of a byte and steps across it, so the plate must read 254,
// 255, 0, 1. Each new round replaces the plate, and exactly one may be left under the tag.
TEST_F(BattlePanels, TheRoundPlateShowsTheRoundAndCountsOnPastTheByte) {
    BattleScript b = BattleScript::scenario();
    b.round = 254;
    BattleLayer* battle = start(b);
    ASSERT_NE(battle, nullptr);
    eng::Node* panel = battle->getChildByTag(BattleLayer::kRoundPanelTag);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getPosition(), eng::Vec2(480, 540)) << "the visible top centre";
    EXPECT_EQ(panel->getLocalZOrder(), 10000);
    eng::Node* plate = pictureChild(panel, "dyhh.png");
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->getAnchorPoint(), eng::Vec2(0.5f, 1));
    EXPECT_EQ(plate->getPosition(), eng::Vec2(20, 30));
    EXPECT_EQ(plate->getLocalZOrder(), -1);
    eng::Label* number = nullptr;
    for (eng::Node* c : panel->getChildren())
        if (auto* l = dynamic_cast<eng::Label*>(c)) number = l;
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->getString(), "254");
    EXPECT_EQ(number->getScaleX(), 1.2f);
    EXPECT_EQ(number->getScaleY(), 0.9f);
    EXPECT_EQ(number->getColor(), eng::Color3B(255, 0, 0));
    EXPECT_EQ(number->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    EXPECT_EQ(number->getPosition(), eng::Vec2(-28, -47));

    struct Step {
        const char* shown;
    } steps[] = {{"255"}, {"0"}, {"1"}};
    for (const Step& s : steps) {
        // A new round follows a played one, so the battle is first put into the playing state, as
        // it would be when the round's animations end.
        battle->velmora_pkSetActionState(BattleLayer::PK_STATE_PLAYING);
        battle->startNewActionRound(false);
        eng::Node* now = battle->getChildByTag(BattleLayer::kRoundPanelTag);
        EXPECT_EQ(labelOf(now), s.shown);
        int plates = 0;
        // Counts by tag over the direct children, because a lookup by tag yields one node and
        // would hide a second plate.
        for (eng::Node* c : battle->getChildren()) plates += c->getTag() == BattleLayer::kRoundPanelTag;
        EXPECT_EQ(plates, 1) << "the old plate is gone";
    }
}

// The first part reads one panel for 35 seconds while the battle moves into target choice and
// back, to show that it neither restarts nor drops below 1. The second part removes the panel by
// entering a state without commands, starts a new round and expects a full 30 again, whichever
// state the round ended in.
TEST_F(BattlePanels, TheCountdownReads30DownTo1ThenHoldsAndStartsAgainEachRound) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    eng::Node* panel = battle->getChildByTag(BattleLayer::kTimePanelTag);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getPosition(), eng::Vec2(480, 540));
    EXPECT_EQ(panel->getLocalZOrder(), 10000);
    auto* label = dynamic_cast<eng::Label*>(panel->getChildByTag(BattleLayer::kTimeLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getScaleX(), 1.3f);
    EXPECT_EQ(label->getScaleY(), 1.0f);
    EXPECT_EQ(label->getColor(), eng::Color3B(255, 220, 5));
    EXPECT_EQ(label->getAnchorPoint(), eng::Vec2(0.5f, 1));
    EXPECT_EQ(label->getPosition(), eng::Vec2(0, -80));

    // Read half-way through each second, for 35 s: 30 ... 1, then 1 while the round goes on.
    // The panel only shows time: a round whose clock restarts ten seconds after its panel
    // went up has not timed out when the panel reaches 1.
    std::vector<std::string> read, want;
    // The half-second offset keeps each reading away from the moment the number changes. Reading t
    // is taken at t + 0.5 seconds: 30 at 0.5, 1 at 29.5, and from then on the lower limit of 1.
    eng::headless::advance(0.5f);
    for (int t = 0; t < 35; ++t) {
        read.push_back(labelOf(battle->getChildByTag(BattleLayer::kTimePanelTag), BattleLayer::kTimeLabelTag));
        want.push_back(std::to_string(std::max(30 - t, 1)));
        if (t == 10) {
            // Moves the start of the round to 10.5 seconds after the panel went up. At the last
            // reading, 34.5 seconds, the round is 24 seconds old and has not run out, though the
            // panel has long been at 1.
            battle->roundStartTick = static_cast<int32_t>(tiq_getUptime());
            battle->onClickPhysicalAttack();  // into target choice: the same panel counts on
            EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_SELECT);
        }
        if (t == 15) battle->onClickBackToManPannel();
        eng::headless::advance(1.0f);
    }
    EXPECT_EQ(read, want);

    struct Case {
        const char* name;
        int endState;
    } cases[] = {{"after the commands are sent", BattleLayer::PK_STATE_WAIT_RESULT},
                 {"after a round is played", BattleLayer::PK_STATE_PLAYING}};
    for (const Case& c : cases) {
        battle->velmora_pkSetActionState(c.endState);
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kTimePanelTag), nullptr) << c.name;
        battle->roundStartTick = static_cast<int32_t>(tiq_getUptime());  // as a played round does
        battle->startNewActionRound(false);
        EXPECT_EQ(labelOf(battle->getChildByTag(BattleLayer::kTimePanelTag), BattleLayer::kTimeLabelTag), "30")
            << c.name;
        // Two full seconds have gone and the third is half over, so 30 - 2 = 28.
        eng::headless::advance(2.5f);
        EXPECT_EQ(labelOf(battle->getChildByTag(BattleLayer::kTimePanelTag), BattleLayer::kTimeLabelTag), "28")
            << c.name;
    }
}

// Compares the panel with a table of its seven buttons: place, node id, scale, colour, caption and
// picture. 防御 and 技能 have no node id and must report 0. The ids are then looked up from the battle
// layer, the way a tutorial does, and must vanish with the panel.
TEST_F(BattlePanels, TheHeroPanelHoldsItsButtonsByTheTable) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    eng::Node* panel = battle->getChildByTag(BattleLayer::kManPanelTag);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getPosition(), eng::Vec2(kCentreX, kCentreY));
    EXPECT_EQ(panel->getLocalZOrder(), 10000);
    eng::Node* hint = pictureChild(panel, "gui/opthint_hero.png");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getPosition(), eng::Vec2(0, 50));
    EXPECT_EQ(hint->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));

    struct Row {
        const char* caption;
        float x, y;
        int nodeId;  // 0: none
        float scale;
    } rows[] = {{"物攻", -85, 49, 1114, 1},  {"道具", -85, -49, 1115, 1}, {"召唤", 0, -97, 1117, 1},
                {"逃跑", 85, -49, 1118, 1},  {"防御", 85, 49, 0, 1},      {"捕捉", 0, 97, 1116, 1},
                {"技能", 0, 0, 0, 1.3f}};
    for (const Row& r : rows) {
        QNButton* b = captioned(panel, r.caption);
        ASSERT_NE(b, nullptr) << r.caption;
        EXPECT_EQ(b->getPosition(), eng::Vec2(r.x, r.y)) << r.caption;
        EXPECT_FLOAT_EQ(b->getBaseScale(), r.scale) << r.caption;
        EXPECT_EQ(b->getNodeId(), r.nodeId) << r.caption;
        EXPECT_EQ(b->getColor(), eng::Color3B(255, 255, 255)) << r.caption;
        EXPECT_EQ(b->getCaption()->getMarkup(), captionMarkup(r.caption)) << r.caption;
        EXPECT_TRUE(showsPicture(b->getNormalImage(), "gui/btn_xiaoyuan.png")) << r.caption;
        // The button hangs in a menu, not directly on the panel. With the menu at (0, 0) the
        // button's own position is also its offset from the panel, which the table relies on.
        ASSERT_NE(dynamic_cast<eng::Menu*>(b->getParent()), nullptr) << r.caption;
        EXPECT_EQ(b->getParent()->getPosition(), eng::Vec2(0, 0)) << r.caption;
    }
    // The exact count catches a button that is not in the table, which the loop above would never
    // notice.
    EXPECT_EQ(buttonsUnder(panel).size(), std::size(rows)) << "自动 needs auto battle";
    EXPECT_EQ(captioned(panel, "自动"), nullptr);

    // The tutorial finds the ids from the layer down, depth first; they leave with the panel.
    for (const Row& r : rows) {
        if (!r.nodeId) continue;
        // Goes through the id alone and then checks the caption, so two ids swapped between
        // buttons would fail here.
        eng::Node* found = battle->findById(r.nodeId);
        auto* b = dynamic_cast<QNButton*>(found);
        ASSERT_NE(b, nullptr) << r.nodeId;
        EXPECT_TRUE(hasCaption(b, r.caption)) << r.nodeId;
    }
    battle->hideManPanel();
    for (int id = 1114; id <= 1118; ++id) EXPECT_EQ(battle->findById(id), nullptr) << id;
}

// The pet panel appears after the hero's command, so 防御 is used to get there in one call. It has
// four buttons, without 召唤, 逃跑 and 捕捉, and 道具 takes the bottom place that 召唤 has on the hero
// panel. None of them has a node id.
TEST_F(BattlePanels, ThePetPanelHoldsItsButtonsByTheTable) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    battle->onClickDefend();
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PET_OPTION);
    eng::Node* panel = battle->getChildByTag(BattleLayer::kPetPanelTag);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getPosition(), eng::Vec2(kCentreX, kCentreY));
    EXPECT_EQ(panel->getLocalZOrder(), 10000);
    eng::Node* hint = pictureChild(panel, "gui/opthint_pet.png");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->getPosition(), eng::Vec2(0, 50));
    struct Row {
        const char* caption;
        float x, y, scale;
    } rows[] = {{"物攻", -85, 49, 1}, {"道具", 0, -97, 1}, {"防御", 85, 49, 1}, {"技能", 0, 0, 1.3f}};
    for (const Row& r : rows) {
        QNButton* b = captioned(panel, r.caption);
        ASSERT_NE(b, nullptr) << r.caption;
        EXPECT_EQ(b->getPosition(), eng::Vec2(r.x, r.y)) << r.caption;
        EXPECT_FLOAT_EQ(b->getBaseScale(), r.scale) << r.caption;
        EXPECT_EQ(b->getNodeId(), 0) << r.caption;
        EXPECT_EQ(b->getCaption()->getMarkup(), captionMarkup(r.caption)) << r.caption;
        EXPECT_EQ(b->getColor(), eng::Color3B(255, 255, 255)) << r.caption;
    }
    EXPECT_EQ(buttonsUnder(panel).size(), std::size(rows));
}

// The two panels follow different rules. For the hero one skill in any of the three lists is
// enough, while for the pet just the first list counts: (0, 2, 2) is grey although it holds four
// skills. A missing hero fighter counts as having none. Colour and effect are checked together, so
// a grey button must also do nothing when pressed.
TEST_F(BattlePanels, SkillsGreyIsForAHeroWithoutAnyAndAPetWithoutFirstListSkills) {
    struct Case {
        const char* name;
        BattleScript b;
        bool pet;  // the pet panel's 技能, else the hero's
        bool grey;
    } cases[] = {
        {"hero with skills in every list", heroWithLists(2, 2, 2), false, false},
        {"hero with one skill in the third list", heroWithLists(0, 0, 1), false, false},
        {"hero with three empty lists", heroWithLists(0, 0, 0), false, true},
        {"no hero fighter", [] {
             BattleScript s = BattleScript::scenario();
             s.fighters.erase(s.fighters.begin());
             return s;
         }(),
         false, true},
        {"pet with a first-list skill", heroWithLists(1, 0, 0, 1, 0, 0), true, false},
        {"pet with skills only in its other lists", heroWithLists(1, 0, 0, 0, 2, 2), true, true},
        {"pet without skills", heroWithLists(1, 0, 0, 0, 0, 0), true, true},
    };
    for (const Case& c : cases) {
        BattleLayer* battle = start(c.b);
        ASSERT_NE(battle, nullptr) << c.name;
        if (c.pet) {
            battle->onClickDefend();
            ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PET_OPTION) << c.name;
        }
        const int panelTag = c.pet ? BattleLayer::kPetPanelTag : BattleLayer::kManPanelTag;
        // Taken before the press because the wheel is not a state of its own: opening it leaves
        // the battle in the hero's or the pet's option state.
        const int state = battle->velmora_curPkState;
        QNButton* skill = captioned(battle->getChildByTag(panelTag), "技能");
        ASSERT_NE(skill, nullptr) << c.name;
        EXPECT_EQ(skill->getColor(), c.grey ? eng::Color3B(128, 128, 128) : eng::Color3B(255, 255, 255)) << c.name;
        // Pressing an active 技能 swaps the panel for the wheel. Pressing a grey one must open no
        // wheel and must keep the panel, or the player would be left without any command.
        skill->activate();
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kSkillWheelTag) != nullptr, !c.grey) << c.name;
        EXPECT_EQ(battle->getChildByTag(panelTag) != nullptr, c.grey) << c.name << ": a grey 技能 keeps the panel";
        EXPECT_EQ(battle->velmora_curPkState, state) << c.name;
    }
}

// Every wheel has six fixed places, two for each list. A place with a skill has the icon button, a
// ring above it, a plate behind it and the name below; a place without one has just a grey circle.
// Long lists are cut: with 127 skills in the first list, two places are filled and the other four
// stay grey.
TEST_F(BattlePanels, AWheelShowsTheFirstTwoOfEachListAndGreyWhereNoneIs) {
    // Each pair shares a list, and the second entry comes first in the table: place 1 at the top
    // shows entry 1 and place 2 at the upper left entry 0. A single skill therefore fills place 2
    // and leaves place 1 grey.
    struct Place {
        float x, y;
        int list, entry;
    } places[6] = {{0, 97, 0, 1}, {-85, 49, 0, 0}, {0, -97, 1, 1}, {-85, -49, 1, 0}, {85, 49, 2, 1}, {85, -49, 2, 0}};
    struct Case {
        const char* name;
        int lists[3];
    } cases[] = {{"two in every list", {2, 2, 2}},       {"one in every list", {1, 1, 1}},
                 {"only the third list", {0, 0, 1}},     {"127 in the first list", {127, 0, 0}},
                 {"one, two and none", {1, 2, 0}},       {"no skills at all", {0, 0, 0}}};
    FontStyle nameStyle(18, FontStyle::FONT_LISHU, eng::Color3B(0, 255, 255));
    for (const Case& c : cases) {
        BattleLayer* battle = start(heroWithLists(c.lists[0], c.lists[1], c.lists[2]));
        ASSERT_NE(battle, nullptr) << c.name;
        battle->showSkillList();  // the wheel itself; the grey 技能 is its own rule
        eng::Node* wheel = battle->getChildByTag(BattleLayer::kSkillWheelTag);
        ASSERT_NE(wheel, nullptr) << c.name;
        EXPECT_EQ(wheel->getPosition(), eng::Vec2(kCentreX, kCentreY)) << c.name;
        EXPECT_EQ(wheel->getLocalZOrder(), 10000) << c.name;
        std::vector<QNButton*> buttons = buttonsUnder(wheel);
        for (int i = 0; i < 6; ++i) {
            const Place& p = places[i];
            const eng::Vec2 at(p.x, p.y);
            // For the lists {1, 2, 0} this gives 1 > 1 false, 1 > 0 true, 2 > 1 and 2 > 0 true,
            // then 0 > 1 and 0 > 0 false: places 2, 3 and 4 are filled, and 1, 5 and 6 are grey.
            const bool filled = c.lists[p.list] > p.entry;
            const std::string where = std::string(c.name) + ", place " + std::to_string(i + 1);
            QNButton* button = nullptr;
            for (QNButton* b : buttons)
                if (b->getPosition() == at && !hasCaption(b, "返回")) button = b;
            eng::Node* grey = nullptr;
            eng::Node* ring = nullptr;
            // Looks at the wheel's direct children, so the picture inside a button is not mistaken
            // for the grey circle. Position alone is not enough, because the ring lies on the same
            // point as the icon.
            for (eng::Node* n : wheel->getChildren()) {
                if (n->getPosition() != at) continue;
                if (showsPicture(n, "gui/btn_xiaoyuan.png")) grey = n;
                if (showsPicture(n, "gui/btn_xiaoyuan2.png")) ring = n;
            }
            if (!filled) {
                EXPECT_EQ(button, nullptr) << where;
                ASSERT_NE(grey, nullptr) << where;
                EXPECT_EQ(grey->getColor(), eng::Color3B(128, 128, 128)) << where;
                EXPECT_EQ(ring, nullptr) << where;
                continue;
            }
            EXPECT_EQ(grey, nullptr) << where;
            ASSERT_NE(button, nullptr) << where;
            // Ties the place to the entry and not just to some skill: place 3 holds list 1, entry
            // 1, and must carry 61, while place 4 carries 60.
            EXPECT_EQ(skillIdOf(button), 50 + 10 * p.list + p.entry) << where;
            EXPECT_FLOAT_EQ(button->getBaseScale(), 0.757f) << where;
            EXPECT_TRUE(showsFrame(button->getNormalImage(), "jn_fire.png")) << where << ": the skill's icon";
            ASSERT_NE(ring, nullptr) << where;
            EXPECT_EQ(ring->getLocalZOrder(), 1) << where;
            eng::Node* plate = nullptr;
            RichText* name = nullptr;
            const std::string shown = wrapped(("技" + std::to_string(p.list) + std::to_string(p.entry)).c_str(), nameStyle);
            for (eng::Node* n : wheel->getChildren()) {
                if (showsFrame(n, "modi.png") && n->getPosition() == eng::Vec2(p.x + 4, p.y - 49)) plate = n;
                if (auto* r = dynamic_cast<RichText*>(n); r && r->getMarkup() == shown) name = r;
            }
            ASSERT_NE(plate, nullptr) << where;
            EXPECT_EQ(plate->getLocalZOrder(), -1) << where;
            ASSERT_NE(name, nullptr) << where;
            EXPECT_EQ(name->getLocalZOrder(), 0) << where;
            EXPECT_EQ(name->getPositionX(), p.x) << where;
            // The name is placed by its own height, so a taller text moves down instead of into
            // the icon. At place 2 a text 20 high stands at 49 - 10 - 36 = 3.
            EXPECT_FLOAT_EQ(name->getPositionY(), p.y - name->getContentSize().height / 2 - 36) << where;
        }
        // 返回 is required in each case, also with no skills at all, where it is the only way out of
        // the wheel.
        QNButton* back = captioned(wheel, "返回");
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->getPosition(), eng::Vec2(0, 0)) << c.name;
        EXPECT_FLOAT_EQ(back->getBaseScale(), 1.3f) << c.name;
        EXPECT_EQ(back->getCaption()->getMarkup(), captionMarkup("返回")) << c.name;
    }
}

// The cost only affects the look of the button. With 30 MP, a cost of 30 keeps the normal colour
// and 31 is tinted; the tinted skill can still be chosen, aimed and sent, so the client does not
// refuse it. The tint of 196 differs from the 128 used for a place without a skill.
TEST_F(BattlePanelsOnline, ASkillAboveTheMPIsTintedAndStillSent) {
    BattleScript b = BattleScript::scenario();
    BattleFighter& hero = b.fighters[0];
    hero.mp = 30;
    hero.skills[0] = {{50, "甲", "jn_fire.png", 30}, {51, "乙", "jn_ice.png", 31}};
    hero.skills[1] = {{52, "丙", "jn_fire.png", 29}};
    hero.skills[2] = {{53, "丁", "jn_ice.png", -5}};
    BattleLayer* battle = start(b);
    ASSERT_NE(battle, nullptr);
    battle->onClickMagicAttack();
    eng::Node* wheel = battle->getChildByTag(BattleLayer::kSkillWheelTag);
    ASSERT_NE(wheel, nullptr);
    struct Case {
        const char* name;
        int skill;
        bool tinted;
    } cases[] = {{"cost equal to the MP", 50, false}, {"cost one above the MP", 51, true},
                 {"cost below the MP", 52, false},    {"a negative cost", 53, false}};
    QNButton* dear = nullptr;
    for (const Case& c : cases) {
        QNButton* button = nullptr;
        for (QNButton* q : buttonsUnder(wheel))
            if (skillIdOf(q) == c.skill) button = q;
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->getColor(), c.tinted ? eng::Color3B(196, 196, 196) : eng::Color3B(255, 255, 255)) << c.name;
        if (c.tinted) dear = button;
    }
    ASSERT_NE(dear, nullptr);
    dear->activate();
    EXPECT_EQ(battle->getChildByTag(BattleLayer::kSkillWheelTag), nullptr);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_SELECT);
    // Choosing from the wheel puts the skill's id into the action type, and that value goes out as
    // the type in the frame below.
    EXPECT_EQ(battle->curActionType, 51);
    ASSERT_EQ(markedSlot(battle), 0) << "an attack skill presets the first enemy";
    // The preset has already marked slot 0, so a single tap confirms.
    battle->roleClickedCB(0);
    auto frames = framesAfter(0, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], command(900, 1, 15, 51, 0, 0));
    EXPECT_EQ(BattleLayer::last_manActionTargetPos, 0) << "skill 51 is one of the remembered types";
}

// Each case opens a menu through the click handlers, presses its one way back and expects the
// panel it came from, with no mark left on any fighter. Hero menus lead to state 0 and pet menus
// to state 2, so the hero's finished command is not reopened by cancelling the pet's.
TEST_F(BattlePanels, OneButtonMenusStandAtTheBottomRightAndLeadBack) {
    eng::Sprite* picture = eng::Sprite::create("gui/btn_xiaoyuan.png");
    ASSERT_NE(picture, nullptr);
    const float w = picture->getContentSize().width, h = picture->getContentSize().height;
    // Relative to the centre of the screen: half the width minus half the picture and 20, and half
    // the height down plus half the picture and 25. A picture of 100 by 100 would give (410,
    // -195), on the screen (890, 75). The unscaled size is used, although the button is drawn at
    // 1.3.
    const eng::Vec2 bottomRight(480 - w / 2 - 20, h / 2 + 25 - 270);
    struct Case {
        const char* name;
        std::vector<void (BattleLayer::*)()> open;
        int menuTag;
        const char* caption;
        int back;  // the state 取消 or 返回 leads to
        int panelTag;
    } cases[] = {
        {"hero target choice", {&BattleLayer::onClickPhysicalAttack}, BattleLayer::kManSelectTag, "取消", 0,
         BattleLayer::kManPanelTag},
        {"hero catch", {&BattleLayer::onClickCatch}, BattleLayer::kManSelectTag, "取消", 0, BattleLayer::kManPanelTag},
        {"pet target choice", {&BattleLayer::onClickDefend, &BattleLayer::onClickPetPhysicalAttack},
         BattleLayer::kPetSelectTag, "取消", 2, BattleLayer::kPetPanelTag},
        {"hero wheel", {&BattleLayer::onClickMagicAttack}, BattleLayer::kSkillWheelTag, "返回", 0,
         BattleLayer::kManPanelTag},
        {"pet wheel", {&BattleLayer::onClickDefend, &BattleLayer::onClickPetMagicAttack}, BattleLayer::kSkillWheelTag,
         "返回", 2, BattleLayer::kPetPanelTag},
    };
    for (const Case& c : cases) {
        BattleLayer* battle = start(BattleScript::scenario());
        ASSERT_NE(battle, nullptr) << c.name;
        for (auto step : c.open) (battle->*step)();
        eng::Node* menu = battle->getChildByTag(c.menuTag);
        ASSERT_NE(menu, nullptr) << c.name;
        QNButton* button = captioned(menu, c.caption);
        ASSERT_NE(button, nullptr) << c.name;
        // The wheel also holds the skill buttons and keeps 返回 in its centre, so the checks for a
        // menu with a single button at the bottom right do not apply to it.
        if (c.menuTag != BattleLayer::kSkillWheelTag) {
            EXPECT_NE(dynamic_cast<eng::Menu*>(menu), nullptr) << c.name;
            EXPECT_EQ(menu->getPosition(), eng::Vec2(kCentreX, kCentreY)) << c.name;
            EXPECT_EQ(menu->getLocalZOrder(), 0) << c.name;
            EXPECT_EQ(buttonsUnder(menu).size(), 1u) << c.name;
            EXPECT_EQ(button->getPosition(), bottomRight) << c.name;
            EXPECT_FLOAT_EQ(button->getBaseScale(), 1.3f) << c.name;
            EXPECT_EQ(button->getCaption()->getMarkup(), captionMarkup(c.caption)) << c.name;
        }
        button->activate();
        EXPECT_EQ(battle->velmora_curPkState, c.back) << c.name;
        EXPECT_EQ(battle->getChildByTag(c.menuTag), nullptr) << c.name;
        EXPECT_NE(battle->getChildByTag(c.panelTag), nullptr) << c.name;
        EXPECT_EQ(markedSlot(battle), -1) << c.name << ": the marks go";
    }
}

// Setting the state that is already active must keep the nodes that are there. A rebuilt panel
// would break anything pointing at it, and a rebuilt countdown would give the player time back.
// The second case goes on in the same battle, so moving from the hero to the pet keeps the round's
// countdown too.
TEST_F(BattlePanels, ReenteringACommandStateWhileItsPanelIsUpBuildsNothing) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    struct Case {
        const char* name;
        int state;
        int panelTag;
        const char* countdown;  // one round all along: 3 s, then 7 s gone
    } cases[] = {{"hero panel", BattleLayer::PK_STATE_MAN_OPTION, BattleLayer::kManPanelTag, "27"},
                 {"pet panel", BattleLayer::PK_STATE_PET_OPTION, BattleLayer::kPetPanelTag, "23"}};
    for (const Case& c : cases) {
        battle->velmora_pkSetActionState(c.state);
        eng::Node* panel = battle->getChildByTag(c.panelTag);
        ASSERT_NE(panel, nullptr) << c.name;
        // The name is a label on this very node: a panel built anew would have the same tag but
        // not this name.
        panel->setName("first");
        battle->getChildByTag(BattleLayer::kTimePanelTag)->setName("first");
        // Run once in each case with one countdown throughout: after 3.5 seconds it reads 30 - 3 =
        // 27, and after 7 seconds 30 - 7 = 23.
        eng::headless::advance(3.5f);
        battle->velmora_pkSetActionState(c.state);
        int panels = 0;
        for (eng::Node* n : battle->getChildren()) panels += n->getTag() == c.panelTag;
        EXPECT_EQ(panels, 1) << c.name;
        EXPECT_EQ(battle->getChildByTag(c.panelTag)->getName(), "first") << c.name;
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kTimePanelTag)->getName(), "first") << c.name;
        EXPECT_EQ(labelOf(battle->getChildByTag(BattleLayer::kTimePanelTag), BattleLayer::kTimeLabelTag), c.countdown)
            << c.name << ": the countdown goes on";
    }
}

// The bag grows from 0.2 to 1.1 and settles at 1.0. Its order of 10001 is one above the panel's
// 10000, so it covers the panel without removing it. The state stays as it was, since opening the
// bag is not yet a command.
TEST_F(BattlePanels, TheInventoryPopsInOverThePanelWhichStays) {
    struct Case {
        const char* name;
        bool pet;
    } cases[] = {{"from the hero panel", false}, {"from the pet panel", true}};
    for (const Case& c : cases) {
        BattleLayer* battle = start(BattleScript::scenario());
        ASSERT_NE(battle, nullptr) << c.name;
        if (c.pet) battle->onClickDefend();
        const int panelTag = c.pet ? BattleLayer::kPetPanelTag : BattleLayer::kManPanelTag;
        const int state = battle->velmora_curPkState;
        QNButton* items = captioned(battle->getChildByTag(panelTag), "道具");
        ASSERT_NE(items, nullptr) << c.name;
        items->activate();
        auto* bag = dynamic_cast<PackageLayer*>(battle->getChildByTag(BattleLayer::kPackageTag));
        ASSERT_NE(bag, nullptr) << c.name;
        EXPECT_EQ(bag->getType(), PackageLayer::PACKAGE_USE_IN_PK) << c.name;
        EXPECT_EQ(bag->getLocalZOrder(), 10001) << c.name;
        EXPECT_FLOAT_EQ(bag->getScale(), 0.2f) << c.name;
        struct At {
            float seconds, scale;
        } ats[] = {{0.15f, 1.1f}, {0.3f, 1.0f}, {1.0f, 1.0f}};
        float elapsed = 0;
        for (const At& a : ats) {
            // The table holds times since the opening, so each step advances by the difference:
            // 0.15, again 0.15, then 0.7 seconds. The last reading shows that the scale stays at 1
            // afterwards.
            eng::headless::advance(a.seconds - elapsed);
            elapsed = a.seconds;
            EXPECT_NEAR(bag->getScale(), a.scale, 0.02) << c.name << " at " << a.seconds << " s";
        }
        EXPECT_EQ(battle->velmora_curPkState, state) << c.name;
        EXPECT_NE(battle->getChildByTag(panelTag), nullptr) << c.name;
    }
}

// The same call has different results depending on the state. From a panel it sets type 2 and
// opens the target choice of whoever is commanding. During a target choice or after the commands
// it stores the item and closes the bag, but state and type stay as they were.
TEST_F(BattlePanels, AnItemChosenInTheInventoryActsByTheState) {
    struct Case {
        const char* name;
        std::vector<void (BattleLayer::*)()> before;
        int state, type, menuTag;
    } cases[] = {
        {"hero panel: the hero's target choice on the own side", {}, 1, 2, BattleLayer::kManSelectTag},
        {"pet panel: the pet's target choice", {&BattleLayer::onClickDefend}, 3, 2, BattleLayer::kPetSelectTag},
        {"hero target choice: nothing more", {&BattleLayer::onClickPhysicalAttack}, 1, 1, BattleLayer::kManSelectTag},
        {"commands sent: nothing more", {&BattleLayer::onClickDefend, &BattleLayer::onClickPetDefend}, 4, -1, 0},
    };
    for (const Case& c : cases) {
        BattleLayer* battle = start(BattleScript::scenario());
        ASSERT_NE(battle, nullptr) << c.name;
        for (auto step : c.before) (battle->*step)();
        // Taken before the bag opens, so that the case already in target choice can show that the
        // item did not preset a target again.
        const int presetBefore = battle->manActionTargetPos;
        battle->onClickUseProp();
        ASSERT_NE(battle->getChildByTag(BattleLayer::kPackageTag), nullptr) << c.name;
        battle->usePackageObj(37);
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kPackageTag), nullptr) << c.name << ": the inventory goes";
        // The parameter is stored in every state, also where the item leads to nothing. The state
        // and the type checked next are what tell the cases apart.
        EXPECT_EQ(battle->curActionParam, 37) << c.name;
        EXPECT_EQ(battle->velmora_curPkState, c.state) << c.name;
        EXPECT_EQ(battle->curActionType, c.type) << c.name;
        if (c.menuTag) {
            EXPECT_NE(battle->getChildByTag(c.menuTag), nullptr) << c.name;
        }
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kManPanelTag), nullptr) << c.name;
        EXPECT_EQ(battle->getChildByTag(BattleLayer::kPetPanelTag), nullptr) << c.name;
        // Type 2 aims at the player's own side for hero and pet alike, and the search starts with
        // the mains, so the pet's item is preset on the hero at 15 and not on the pet at 10.
        if (c.type == 2) {
            EXPECT_EQ(markedSlot(battle), 15) << c.name << ": the own fighter is the first living one of its row";
        } else if (c.state == 1) {
            EXPECT_EQ(battle->manActionTargetPos, presetBefore) << c.name;
            EXPECT_EQ(markedSlot(battle), 0) << c.name << ": the attack's mark stays";
        }
    }
}

// What closes the tutorial is the removal of a command panel, so each click that takes the panel
// away must close it. 道具 leaves the panel up and must leave the tutorial as well. The last part
// covers the opposite order, with a tutorial opened after the panel had gone.
TEST_F(BattlePanels, ATutorialOnThePanelClosesWhenThePanelGoes) {
    struct Case {
        const char* name;
        bool petPanel;
        void (BattleLayer::*click)();
        bool closed;
    } cases[] = {
        {"hero 物攻", false, &BattleLayer::onClickPhysicalAttack, true},
        {"hero 技能", false, &BattleLayer::onClickMagicAttack, true},
        {"hero 防御", false, &BattleLayer::onClickDefend, true},
        {"hero 道具 keeps the panel", false, &BattleLayer::onClickUseProp, false},
        {"pet 物攻", true, &BattleLayer::onClickPetPhysicalAttack, true},
        {"pet 防御", true, &BattleLayer::onClickPetDefend, true},
        {"pet 道具 keeps the panel", true, &BattleLayer::onClickUseProp, false},
    };
    for (const Case& c : cases) {
        BattleLayer* battle = start(BattleScript::scenario());
        ASSERT_NE(battle, nullptr) << c.name;
        if (c.petPanel) battle->onClickDefend();
        // The pet panel has no node ids, so the tutorial points at a node outside the battle. That
        // node stays on the scene, so the tutorial cannot be closing because its target vanished.
        if (c.petPanel) {
            idNodeOnScene(4242);
            openGuide(4242);
        } else {
            openGuide(1114);
        }
        ASSERT_NE(GuideLayer::getInstance(), nullptr) << c.name;
        if (!c.petPanel) {
            EXPECT_EQ(GuideLayer::getInstance()->getCentre(), eng::Vec2(kCentreX - 85, kCentreY + 49))
                << c.name << ": the spotlight on 物攻";
        }
        (battle->*c.click)();
        // One frame is run before looking, so that a close carried out at the end of a frame has
        // taken effect.
        eng::headless::step();
        EXPECT_EQ(GuideLayer::getInstance() == nullptr, c.closed) << c.name;
        // There is one tutorial at a time, and the 道具 cases leave theirs open. Closing it here,
        // with a frame to finish, keeps it out of the next case.
        GuideLayer::close();
        eng::headless::step();
    }

    // A panel already gone closes nothing: a tutorial opened during target choice stays
    // when the commands are sent.
    BattleLayer* battle = start(BattleScript::scenario());
    // Opens the target choice first, which removes the hero panel, so the change to the wait state
    // below has no panel left to take away.
    battle->onClickPhysicalAttack();
    idNodeOnScene(4243);
    openGuide(4243);
    battle->velmora_pkSetActionState(BattleLayer::PK_STATE_WAIT_RESULT);
    eng::headless::step();
    EXPECT_NE(GuideLayer::getInstance(), nullptr);
}

// A whole command round against the game server, by taps on the screen: the hero's 物攻,
// an enemy tapped twice, the pet's 技能, the wheel's place 2 and the pet's target.
TEST_F(BattlePanelsOnline, TapsPlayACommandRoundAndTheServerGetsHeroThenPet) {
    // The battle is opened by the server's own frame and not through start(), so the whole path
    // from the network to the layer takes part. It appears some frames later, hence the wait
    // before it is used.
    peer.sendFrame(0x1202, BattleScript::scenario().body());
    ASSERT_TRUE(support::pumpUntil([this] { return battle() != nullptr; }));
    BattleLayer* battle = this->battle();
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_OPTION);
    // A frame is run after each tap, so the panel it opens or removes is in place before the next
    // tap looks for its target.
    auto tap = [](float x, float y) {
        eng::headless::tap(eng::Vec2(x, y));
        eng::headless::step();
    };
    // Enemy fighters stand on cells 0 (300, 384) and 1 (238, 346); a tap 40 px over the feet.
    tap(kCentreX - 85, kCentreY + 49);  // 物攻
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_SELECT);
    EXPECT_EQ(markedSlot(battle), 0);
    tap(238, 346 + 40);
    EXPECT_EQ(markedSlot(battle), 1);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_MAN_SELECT);
    tap(238, 346 + 40);
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PET_OPTION);
    tap(kCentreX, kCentreY);  // the pet's 技能
    ASSERT_NE(battle->getChildByTag(BattleLayer::kSkillWheelTag), nullptr);
    // This is the point where 物攻 was tapped at the beginning. The panel is gone while the wheel is
    // up, so the tap now reaches the skill on place 2.
    tap(kCentreX - 85, kCentreY + 49);  // place 2: the pet's first skill, 100
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_PET_SELECT);
    EXPECT_EQ(battle->curActionType, 100);
    // The hero has just remembered slot 1, but the pet's preset is 0: the pet looks at its own
    // memory, which is still empty, and falls back to the search.
    EXPECT_EQ(markedSlot(battle), 0) << "preset: the first living enemy main fighter";
    tap(300, 384 + 40);
    EXPECT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WAIT_RESULT);
    auto frames = framesAfter(0, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], command(900, 1, 15, 1, 1, 0)) << "the hero's attack on slot 1";
    EXPECT_EQ(frames[1], command(900, 1, 10, 100, 0, 0)) << "the pet's skill on slot 0";
    // Waits for late frames as well. The five taps that moved a mark or opened a menu must not
    // have added any to the two commands.
    EXPECT_EQ(framesSettled(), 2u);
}

// 自动 depends on commands having been given, and the panel decides when it is built. The first
// panel therefore lacks it, and the one of the next round has it, once hero and pet have both
// acted.
TEST_F(BattlePanels, TheAutoButtonJoinsTheHeroPanelOnceCommandsAreRemembered) {
    eng::Sprite* picture = eng::Sprite::create("gui/btn_xiaoyuan.png");
    ASSERT_NE(picture, nullptr);
    const float w = picture->getContentSize().width, h = picture->getContentSize().height;
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    EXPECT_EQ(captioned(battle->getChildByTag(BattleLayer::kManPanelTag), "自动"), nullptr) << "nothing remembered yet";
    battle->onClickDefend();
    battle->onClickPetDefend();
    ASSERT_EQ(battle->velmora_curPkState, BattleLayer::PK_STATE_WAIT_RESULT);
    battle->roundStartTick = static_cast<int32_t>(tiq_getUptime());  // as a played round does
    battle->startNewActionRound(false);
    eng::Node* panel = battle->getChildByTag(BattleLayer::kManPanelTag);
    ASSERT_NE(panel, nullptr);
    QNButton* automatic = captioned(panel, "自动");
    ASSERT_NE(automatic, nullptr);
    // The same place as the single button of the target menus, worked out from the picture's size,
    // but here relative to the hero panel, which also stands on the screen's centre.
    EXPECT_EQ(automatic->getPosition(), eng::Vec2(480 - w / 2 - 20, h / 2 + 25 - 270)) << "the bottom right";
    EXPECT_FLOAT_EQ(automatic->getBaseScale(), 1.3f);
    EXPECT_EQ(automatic->getCaption()->getMarkup(), captionMarkup("自动"));
    // The seven buttons of the normal panel and 自动.
    EXPECT_EQ(buttonsUnder(panel).size(), 8u);
}

// Decoration may be missing, function may not. With the plate, the name plate and the arrow taken
// out of the sheet, the round number, the skill buttons and the target choice must all work, and
// none of the missing pictures may leave a child behind.
TEST_F(BattlePanelsOnline, MissingSheetFramesAreLeftOutAndTheMarkStillHolds) {
    BattleLayer* battle = start(BattleScript::scenario());
    ASSERT_NE(battle, nullptr);
    // Removed after the battle has started, so the first round plate was still built with its
    // picture. The explicit update to round 3 builds a new one without it.
    for (const char* frame : {"dyhh.png", "modi.png", "arrow.png"})
        eng::SpriteFrameCache::getInstance()->removeSpriteFrameByName(frame);
    battle->updateRoundPanel(3);
    eng::Node* round = battle->getChildByTag(BattleLayer::kRoundPanelTag);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(pictureChild(round, "dyhh.png"), nullptr);
    EXPECT_EQ(labelOf(round), "3") << "the number stands without its plate";
    battle->onClickMagicAttack();
    eng::Node* wheel = battle->getChildByTag(BattleLayer::kSkillWheelTag);
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(pictureChild(wheel, "modi.png"), nullptr);
    int skillButtons = 0;
    // Counts the buttons that carry a skill id; 返回 gives -1 and adds nothing.
    for (QNButton* b : buttonsUnder(wheel)) skillButtons += skillIdOf(b) > 0;
    EXPECT_EQ(skillButtons, 3) << "the scenario hero's three skills";
    captioned(wheel, "返回")->activate();

    // Without the arrow the preset target is still marked (its body tinted) and one tap sends.
    battle->onClickPhysicalAttack();
    VelmoraBattleRole* foe = battle->getRoleByPos(0);
    ASSERT_NE(foe, nullptr);
    EXPECT_EQ(foe->getChildByTag(VelmoraBattleRole::kArrowTag), nullptr);
    // The mark consists of the arrow and this darker tint of the body. The tint does not need the
    // sheet, so the player still sees the target, and the confirming tap still finds it marked.
    EXPECT_EQ(foe->getBodyNode()->getColor(), eng::Color3B(200, 200, 200));
    EXPECT_EQ(markedSlot(battle), 0);
    battle->roleClickedCB(0);
    auto frames = framesAfter(0, 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], command(900, 1, 15, 1, 0, 0));
    EXPECT_EQ(markedSlot(battle), -1);
    // Sending must also undo the tint, or the fighter would go into the round looking like a
    // chosen target.
    EXPECT_EQ(foe->getBodyNode()->getColor(), eng::Color3B(255, 255, 255));
}
