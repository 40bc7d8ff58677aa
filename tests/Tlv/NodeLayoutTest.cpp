// Server nodes turned into widgets by their type.
#include <gtest/gtest.h>

#include "NodeTreeSupport.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Renderer.h"
#include "eng/Sprite.h"
#include "gui/QNButton.h"
#include "gui/QNClipSprite.h"
#include "gui/QNHealthBar.h"
#include "gui/QNRichEdit.h"
#include "gui/RichText.h"
#include "Util/AnimationRole.h"

using namespace nodetest;

namespace {
// The tests write a node as attribute bytes, turn it into a Tlv_Node with show() or build(), and
// look for the resulting widgets among its children by tag. Nodes from show() are examined as
// already laid out, while nodes from build() are held by the test, which calls layout() itself.
// Marks in scripts reach sent() in the order the scripts run.
class NodeLayout : public NodeTest {};

// Null when the node has no background child, which some tests expect.
eng::Node* background(Tlv_Node* n) { return n->getChildByTag(Tlv_Node::kTagBackground); }
// The button hangs below a menu child, so two lookups are needed. Without the menu, or with a
// child of another class under the button's tag, the result is null.
QNButton* button(Tlv_Node* n) {
    eng::Node* menu = n->getChildByTag(Tlv_Node::kTagMenu);
    return menu ? dynamic_cast<QNButton*>(menu->getChildByTag(Tlv_Node::kTagButton)) : nullptr;
}
// A null node, a node that is no sprite and a sprite without a texture all give an empty string,
// so a missing background shows up as a failed comparison and not as a crash.
std::string textureOf(eng::Node* n) {
    auto* s = dynamic_cast<eng::Sprite*>(n);
    return s && s->getTexture() ? s->getTexture()->getPath() : "";
}
} // namespace

TEST_F(NodeLayout, PanelBackgroundGivesOrTakesTheSize) {
    struct Case {
        const char* what;
        std::string attrs;
        eng::Size size;
        float sx, sy;
    };
    // The expected scale is the node's size divided by the picture's: 240 / 120 = 2 across and 40
    // / 40 = 1 up. For a picture of no size that division has no result, so the scale stays 1 and
    // the node keeps its 50 x 20.
    const Case cases[] = {
        {"no size: the picture's", bg("gui/p120x40.png"), {120, 40}, 1, 1},
        {"twice as wide: stretched", size(240, 40) + bg("gui/p120x40.png"), {240, 40}, 2, 1},
        {"negative sizes count as none", size(-5, -7) + bg("gui/p120x40.png"), {120, 40}, 1, 1},
        {"a picture of no size is not scaled", size(50, 20) + bg("gui/zero.png"), {50, 20}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tlv_Node* n = show(node(NODE_TYPE_PANEL, c.attrs));
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->getContentSize(), c.size);
        eng::Node* b = background(n);
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->getScaleX(), c.sx);
        EXPECT_FLOAT_EQ(b->getScaleY(), c.sy);
        // Order -1 puts the picture behind siblings of order 0, and its (0, 0) anchor makes the
        // scaling start from the node's corner.
        EXPECT_EQ(b->getLocalZOrder(), -1);
        EXPECT_EQ(b->getAnchorPoint(), eng::Vec2(0, 0));
        // Each case leaves the scene before the next one is shown. The pointer is not used after
        // this.
        n->removeFromParent();
    }
}

TEST_F(NodeLayout, RefusedOrMissingPictureGivesNoBackground) {
    // One name climbs out with "..", one is absolute and one names no picture. All three end
    // alike: no background child, yet the node counts as laid out.
    for (const char* name : {"../secret.png", "/etc/p.png", "gui/none.png"}) {
        SCOPED_TRACE(name);
        Tlv_Node* n = show(node(NODE_TYPE_PANEL, size(50, 20) + bg(name)));
        EXPECT_EQ(background(n), nullptr);
        EXPECT_TRUE(n->isLaidOut());
    }
}

TEST_F(NodeLayout, LabelWiderThanThePanelGrowsItAndIsCentred) {
    // 15 ASCII characters of the default 20-point font: 150 x 25.
    Tlv_Node* n = show(node(NODE_TYPE_PANEL, size(100, 30) + label("abcdefghijklmno")));
    // The width becomes the larger of 100 and 150, while the height stays 30 because the label
    // needs only 25. The centre is then (150 / 2, 30 / 2) = (75, 15).
    EXPECT_EQ(n->getContentSize(), eng::Size(150, 30));
    auto* l = dynamic_cast<RichText*>(n->getChildByTag(Tlv_Node::kTagLabel));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getPosition(), eng::Vec2(75, 15));
    EXPECT_EQ(l->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
    // Odd sizes halve to whole points.
    Tlv_Node* odd = show(node(NODE_TYPE_PANEL, size(7, 31) + label("a")));
    // One character is 10 points wide, so the width grows from 7 to 10 and halves to 5. The height
    // 31 halves to 15.5, which is cut to 15.
    EXPECT_EQ(odd->getChildByTag(Tlv_Node::kTagLabel)->getPosition(), eng::Vec2(5, 15));
}

TEST_F(NodeLayout, PanelPlacesItsChildrenByTheirAttributes) {
    Tlv_Node* n = show(node(NODE_TYPE_PANEL, size(300, 200) + items(TAG_CHILDREN, {
        node(NODE_TYPE_PANEL, id(2) + size(10, 10) + pos(30, 40) + anchor(50, 100) + zorder(3)),
        node(NODE_TYPE_PANEL, id(3) + size(10, 10) + visible(0) + onShow(mark("h"))),
    })));
    Tlv_Node* a = n->getChildById(2);
    Tlv_Node* hidden = n->getChildById(3);
    EXPECT_EQ(a->getParent(), n);
    EXPECT_EQ(a->getPosition(), eng::Vec2(30, 40));
    // Anchors travel as percentages, so 50 and 100 arrive as 0.5 and 1.0.
    EXPECT_EQ(a->getAnchorPoint(), eng::Vec2(0.5f, 1.0f));
    EXPECT_EQ(a->getLocalZOrder(), 3);
    // A panel lays its children out before it hides them: the hidden one ran its on-show.
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(hidden->isLaidOut());
    EXPECT_EQ(sent(), "h");
}

TEST_F(NodeLayout, ButtonIsReanchoredAtItsCentreWithoutMoving) {
    struct Case {
        const char* what;
        std::string attrs;
        eng::Vec2 position;
    };
    // The picture is 60 x 30. With anchor (0, 0) at (10, 10) it covers x 10 to 70 and y 10 to 40,
    // whose centre is (40, 25). With anchor 0.25 the centre lies (0.5 - 0.25) * 60 = 15 further
    // right, and y stays 10 because that half is centred already.
    const Case cases[] = {
        {"anchor (0, 0) at (10, 10)", anchor(0, 0) + pos(10, 10), {40, 25}},
        {"anchor (0.25, 0.5): x shifts by 15", anchor(25, 50) + pos(10, 10), {25, 10}},
        {"centred already", anchor(50, 50) + pos(10, 10), {10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // There is no parent here, so the new anchor and position come from the node's own layout.
        auto n = build(node(NODE_TYPE_BUTTON, bg("gui/p60x30.png") + c.attrs));
        n->layout();
        EXPECT_EQ(n->getTlvAnchor(), eng::Vec2(0.5f, 0.5f));
        EXPECT_EQ(n->getTlvPosition(), c.position);
        EXPECT_EQ(n->getContentSize(), eng::Size(60, 30));
        QNButton* b = button(n.get());
        ASSERT_NE(b, nullptr);
        // Inside its node the button sits at half of 60 x 30.
        EXPECT_EQ(b->getPosition(), eng::Vec2(30, 15));
        // Placed by a parent afterwards, the button's picture covers the same points.
        Tlv_Node* panel = show(node(NODE_TYPE_PANEL, items(TAG_CHILDREN, {node(NODE_TYPE_BUTTON, bg("gui/p60x30.png") +
                                                                                               c.attrs)})));
        Tlv_Node* placed = panel->getTlvChildren()[0].get();
        // This holds only if the panel places the button after the button's layout has rewritten
        // its anchor and position. Taken from the raw attributes, the position would be (10, 10)
        // in every case.
        EXPECT_EQ(placed->getPosition(), c.position);
        panel->removeFromParent();
    }
}

TEST_F(NodeLayout, ButtonPressRunsItsScriptOrSelectsItsTab) {
    Tlv_Node* b = show(node(NODE_TYPE_BUTTON, bg("gui/p60x30.png") + pos(200, 200) + script(mark("B"))));
    eng::headless::step();
    eng::headless::tap({200, 200});
    // Reading sent() does not empty it, so the later expectations in this test still begin with
    // this B.
    EXPECT_EQ(sent(), "B");

    Tlv_Node* tab = show(node(NODE_TYPE_TAB, items(TAG_TAB_HEADS, {
        node(NODE_TYPE_BUTTON, bg("gui/p60x30.png") + pos(500, 100) + script(mark("0"))),
        node(NODE_TYPE_BUTTON, bg("gui/p60x30.png") + pos(600, 100) + script(mark("1"))),
        node(NODE_TYPE_BUTTON, bg("gui/p60x30.png") + pos(700, 100) + script(mark("2"))),
    }) + items(TAG_TAB_PAGES, {node(NODE_TYPE_PANEL, size(5, 5)), node(NODE_TYPE_PANEL, size(5, 5)),
                               node(NODE_TYPE_PANEL, size(5, 5))})));
    // A head's tag is the base plus its index, which ties a pressed button to its tab.
    EXPECT_EQ(tab->getChildByTag(Tlv_Node::kTagTabHeadBase + 2), tab->getTabHeads()[2].get());
    eng::headless::step();
    EXPECT_EQ(sent(), "B0") << "laying the tab out selects tab 0 and runs its head's script";
    eng::headless::tap({700, 100});  // head tagged 202
    EXPECT_EQ(tab->getTabSelIndex(), 2);
    EXPECT_TRUE(tab->getTabPages()[2]->isVisible());
    EXPECT_FALSE(tab->getTabPages()[0]->isVisible());
    EXPECT_EQ(sent(), "B02");
    (void)b;
}

TEST_F(NodeLayout, HiddenNodeWaitsAndIsBuiltOnce) {
    auto n = build(node(NODE_TYPE_PANEL, size(50, 20) + bg("gui/p120x40.png") + onShow(mark("S"))));
    scene->addChild(n.get());
    n->setVisible(false);
    // Layout of an invisible node builds nothing and leaves it not laid out, so that a later call
    // can still do the work.
    n->layout();
    EXPECT_FALSE(n->isLaidOut());
    EXPECT_EQ(background(n.get()), nullptr);
    EXPECT_EQ(sent(), "");
    n->setVisible(true);
    n->layout();
    // The repeated call must change nothing. If it built again, there would be a second background
    // and a second S.
    n->layout();
    EXPECT_TRUE(n->isLaidOut());
    // Counted over all the children, because a lookup by tag returns a single node and would not
    // reveal a duplicate.
    int backgrounds = 0;
    for (eng::Node* c : n->getChildren()) backgrounds += c->getTag() == Tlv_Node::kTagBackground;
    EXPECT_EQ(backgrounds, 1);
    EXPECT_EQ(sent(), "S") << "the on-show script runs once";
    // A later update of the on-show script never runs.
    std::string run = onShow(mark("T"));
    // An update takes a bare run of attributes without the node header that node() puts in front.
    n->updateTlvAttrs(run.data(), static_cast<long>(run.size()));
    EXPECT_EQ(sent(), "S");
}

TEST_F(NodeLayout, SelectionSwapsTheBackgroundOfType1Only) {
    struct Case {
        const char* what;
        int type;
        const char* selected;
    };
    const Case cases[] = {
        {"type 1 swaps", NODE_TYPE_PANEL, "gui/sel.png"},
        {"type 4 keeps its picture", NODE_TYPE_PLAIN_PANEL, "gui/p120x40.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both types get the same two pictures, so only the type can make the difference.
        Tlv_Node* n = show(node(c.type, bg("gui/p120x40.png") + bgSel("gui/sel.png")));
        n->setSelected(true);
        EXPECT_EQ(textureOf(background(n)), c.selected);
        n->setSelected(false);
        EXPECT_EQ(textureOf(background(n)), "gui/p120x40.png");
    }
}

TEST_F(NodeLayout, ProgressBarShowsItsPercentAndCaption) {
    Tlv_Node* n = show(node(NODE_TYPE_PROGRESS_BAR, size(200, 20) + pos(0, 0) + bg("gui/bar_bg.png") +
                                                        bgSel("gui/bar_fill.png") + percent(40) + label("HP")));
    auto* bar = dynamic_cast<QNHealthBar*>(n->getChildByTag(Tlv_Node::kTagProgressBar));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->getFill(), nullptr);
    // The percentage is set during layout, before any frame is drawn.
    EXPECT_EQ(bar->getFill()->getPercent(), 40);
    eng::headless::step();
    const eng::Renderer& r = fixtures::recorder();
    const eng::DrawRecord* fill = r.findByTexture("gui/bar_fill.png");
    ASSERT_NE(fill, nullptr);
    // The fill is clipped, not scaled: 40 percent of the 200-point width leaves 80 points, at the
    // full height of 20.
    EXPECT_EQ(fill->scissor, eng::Rect(0, 0, 80, 20));
    EXPECT_NE(r.findByText("HP"), nullptr);
    // Updates change the bar at once.
    std::string run = percent(75) + label("MP");
    n->updateTlvAttrs(run.data(), static_cast<long>(run.size()));
    eng::headless::step();
    // The record is looked up again because the earlier one came from the frame before the update.
    // 75 percent of 200 is 150.
    EXPECT_EQ(r.findByTexture("gui/bar_fill.png")->scissor, eng::Rect(0, 0, 150, 20));
    EXPECT_NE(r.findByText("MP"), nullptr);
}

TEST_F(NodeLayout, UpdatedLabelOfALaidOutButtonIsAddedOverItOnce) {
    // The label given at creation becomes the button's own caption and not a label child of the
    // node.
    Tlv_Node* n = show(node(NODE_TYPE_BUTTON, bg("gui/p60x30.png") + label("cap")));
    std::string first = label("one"), second = label("two");
    // This first update creates the label child, which lies beside the button's caption.
    n->updateTlvAttrs(first.data(), static_cast<long>(first.size()));
    auto* l = dynamic_cast<RichText*>(n->getChildByTag(Tlv_Node::kTagLabel));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getMarkup(), "one");
    n->updateTlvAttrs(second.data(), static_cast<long>(second.size()));
    // The same pointer shows that the second update changed the existing label instead of adding
    // another.
    EXPECT_EQ(n->getChildByTag(Tlv_Node::kTagLabel), l);
    EXPECT_EQ(l->getMarkup(), "two");
    EXPECT_EQ(button(n)->getCaption()->getMarkup(), "cap");
}

TEST_F(NodeLayout, EditNodeHoldsItsInitialTextInARichEdit) {
    Tlv_Node* n = show(node(NODE_TYPE_EDIT, size(200, 36) + label("hi#表3#")));
    auto* edit = dynamic_cast<QNRichEdit*>(n->getChildByTag(Tlv_Node::kTagEdit));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getViewSize(), eng::Size(200, 36));
    // The text comes back exactly as it was sent, with the # signs still in it.
    EXPECT_EQ(n->getText(), "hi#表3#");
    // Only the edit node reports its text here; a panel with a label gives an empty string.
    EXPECT_EQ(show(node(NODE_TYPE_PANEL, label("x")))->getText(), "");
}

TEST_F(NodeLayout, AnimationNodePlaysItsActionWithItsBoundAnimations) {
    // After the main name and action, the u16 counts the bound names that follow, here two. The
    // second one climbs out of its folder and is refused.
    std::string ani = support::WireBytes().u16(TAG_ANIMATION).str16("emotion").str16("3").u8(1).u16(2)
                          .str16("emotion").str16("../up").u8(10).u8(20).u8(30);
    Tlv_Node* n = show(node(NODE_TYPE_ANIMATION, ani));
    AnimationRole* role = nullptr;
    // The role is found by its class. If no child matches, the last cast leaves the pointer null
    // and the assertion below catches it.
    for (eng::Node* c : n->getChildren())
        if ((role = dynamic_cast<AnimationRole*>(c))) break;
    ASSERT_NE(role, nullptr);
    EXPECT_EQ(role->getCurrentAction(), "3");
    int bound = 0;
    // Bound animations are roles too, placed as children of the main role.
    for (eng::Node* c : role->getChildren()) bound += dynamic_cast<AnimationRole*>(c) != nullptr;
    EXPECT_EQ(bound, 1) << "the refused bound name is skipped";
    // A refused main name builds nothing.
    std::string bad = support::WireBytes().u16(TAG_ANIMATION).str16("../x").str16("3").u8(1).u16(0).u8(0).u8(0).u8(0);
    EXPECT_TRUE(show(node(NODE_TYPE_ANIMATION, bad))->getChildren().empty());
}

TEST_F(NodeLayout, NodeThatCannotBeSetUpIsReleasedAndFreesItsHeader) {
    std::string item = node(NODE_TYPE_PANEL, id(5) + items(TAG_CHILDREN, {node(1, id(6))}));
    // The count is taken beforehand so that only releases made by this test are compared.
    const int over = eng::Ref::overReleases();
    // Makes the setup of a Tlv_Node fail, so build() has to return null and clean up after itself.
    eng::Node::failInitOf(typeid(Tlv_Node));
    EXPECT_FALSE(build(item));
    eng::headless::step();
    // Checked after a full step, so a release put off to the end of the frame would be noticed as
    // well. An unchanged count means nothing was released twice, and the next check means no node
    // was left behind.
    EXPECT_EQ(eng::Ref::overReleases(), over);
    EXPECT_EQ(eng::Ref::liveByClass().count(typeid(Tlv_Node).name()), 0u);
    // The allocation report at the end of the test shows the header was freed.
}
