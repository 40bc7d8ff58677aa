// Node items as the server writes them, read into trees.
#include <gtest/gtest.h>

#include <string>

#include "Tlv/Tlv_Node.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Ref.h"
#include "eng/Scene.h"
#include "eng/Touch.h"
#include "support/WireBytes.h"

using support::WireBytes;

namespace {
// The tree read from one item, kept alive for the test.
eng::RefPtr<Tlv_Node> build(const std::string& item) {
    // The info points into the item's bytes instead of copying them, so the string must stay alive
    // until create() has read the tree.
    Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(item.data(), static_cast<long>(item.size()));
    // A refused header gives an empty pointer, which is why the tests assert the node before using
    // it.
    if (!info) return eng::RefPtr<Tlv_Node>();
    return eng::RefPtr<Tlv_Node>(Tlv_Node::create(info));
}
std::string idAttr(int id) { return WireBytes().u16(TAG_ID).i32(id); }
// Writes the tag, a 32-bit count and the items back to back. The list carries no byte length of
// its own, so a reader finds its end only by stepping from one item header to the next.
std::string children(int tag, std::initializer_list<std::string> items) {
    WireBytes w;
    w.u16(tag).i32(static_cast<int64_t>(items.size()));
    for (const auto& i : items) w.raw(i);
    return w;
}
} // namespace

TEST(NodeItem, HeaderIsRefusedWhenShortOrItsLengthDoesNotFit) {
    struct Case {
        const char* name;
        std::string bytes;
        // A header is six bytes, a u16 type and an i32 length. Five bytes are one too few, and a
        // length of 3 with a single byte behind it runs past the end. A length of 0 is valid.
        bool ok;
    } cases[] = {
        {"five bytes", std::string("\x00\x01\x00\x00\x00", 5), false},
        {"empty run", WireBytes::item(1, ""), true},
        {"negative length", WireBytes().u16(1).i32(-1).str(), false},
        {"length past the data", WireBytes().u16(1).i32(3).u8(0).str(), false},
    };
    for (auto& c : cases) {
        Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(c.bytes.data(), static_cast<long>(c.bytes.size()));
        EXPECT_EQ(info != nullptr, c.ok) << c.name;
        if (info) {
            // The data starts right behind the six header bytes, inside the caller's buffer.
            EXPECT_EQ(info->data, c.bytes.data() + 6) << c.name;
            // No tree is built from this info, so the test frees it itself.
            VELMORA_FREE(info);
        }
    }
    EXPECT_EQ(Tlv_Node::getTlvNodeInfo(nullptr, 10), nullptr);
}

TEST(NodeItem, AttributesSetTheirFields) {
    eng::LogCapture log;
    // Attributes follow each other without separators or lengths. A value read one byte too short
    // or too long would shift every tag after it, so the later checks also guard the widths of the
    // earlier values.
    std::string attrs = WireBytes()
                            .raw(idAttr(7))
                            .u16(TAG_SIZE).i32(200).i32(80)
                            .u16(TAG_ZORDER).u16(-3)
                            .u16(TAG_POSITION).i32(-20).i32(300)
                            .u16(TAG_ANCHOR).i32(50).i32(100)
                            .u16(TAG_BGIMG).u8(1).str32("gui/a.png")
                            .u16(TAG_LABEL).str32("hi")
                            .u16(TAG_TLV).str32(std::string("\x00\x0b\x00\x00\x00\x00", 6))
                            .u16(TAG_VISIBLE).u8(0)
                            .u16(TAG_ANIMATION).str16("fire").str16("run").u8(1).u16(2).str16("b1").str16("b2")
                            .u8(10).u8(20).u8(30)
                            .u16(TAG_IMG_COLOR).u8(1).u8(2).u8(3)
                            .u16(TAG_INPUT_LIMIT).i32(12)
                            .u16(TAG_PROCESSVALUE).i32(55)
                            .u16(TAG_ENABLE).u8(0);
    auto node = build(WireBytes::item(1, attrs));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getId(), 7);
    EXPECT_EQ(node->getNodeId(), 7) << "the engine's search finds it too";
    EXPECT_EQ(node->getWidth(), 200);
    EXPECT_EQ(node->getHeight(), 80);
    // Written as 16 bits, so the reader has to extend the sign: read as unsigned it would be
    // 65533.
    EXPECT_EQ(node->getZorder(), -3);
    EXPECT_FLOAT_EQ(node->getTlvPosition().x, -20.0f);
    EXPECT_FLOAT_EQ(node->getTlvPosition().y, 300.0f);
    // Anchors travel as whole percent: 50 becomes 0.5 and 100 becomes 1.0.
    EXPECT_FLOAT_EQ(node->getTlvAnchor().x, 0.5f);
    EXPECT_FLOAT_EQ(node->getTlvAnchor().y, 1.0f);
    EXPECT_EQ(node->getBgImg(), "gui/a.png");
    EXPECT_EQ(node->getBgScale9(), 1);
    // The length counts the two characters alone, although the stored label ends in a zero byte
    // and can be read as a C string.
    EXPECT_EQ(node->getLabelLen(), 2);
    EXPECT_STREQ(node->getLabel(), "hi");
    EXPECT_EQ(node->getTlvLen(), 6);
    EXPECT_EQ(node->getVisibleFlag(), 0);
    EXPECT_EQ(node->getAniName(), "fire");
    EXPECT_EQ(node->getAniActionName(), "run");
    EXPECT_EQ(node->getAniLoop(), 1);
    // The names follow their own u16 count, and the three colour bytes come after them, so the
    // colour is right only if both names were stepped over exactly.
    ASSERT_EQ(node->getBindNames().size(), 2u);
    EXPECT_STREQ(node->getBindNames()[1], "b2");
    EXPECT_EQ(node->getBindColor(), eng::Color3B(10, 20, 30));
    EXPECT_EQ(node->getImgColor(), eng::Color3B(1, 2, 3));
    EXPECT_EQ(node->getInputLimit(), 12);
    EXPECT_EQ(node->getPercent(), 55);
    EXPECT_FALSE(node->isEnable());
    // The second dash is a separator and not a sign: x is -20 and y is 300.
    EXPECT_TRUE(log.contains("_position:-20.000000-300.000000"));
    EXPECT_TRUE(log.contains("_anchor=(0.500000, 1.000000)"));
}

// The attributes that only fill fields, each to its own: the markup of 7 is not the label
// of 6, and the names of 14 and 16 are not the background of 5.
TEST(NodeItem, FieldOnlyAttributesGoToTheirOwnFields) {
    std::string attrs = WireBytes()
                            .raw(idAttr(3))
                            .u16(TAG_LABEL).str32("label")
                            .u16(TAG_BGIMG).u8(0).str32("gui/bg.png")
                            .u16(TAG_RICHTEXT).str32("\x01markup")
                            .u16(TAG_LIST_GRID).i32(64).i32(48)
                            .u16(TAG_LIST_GRID_IMG).u8(1).str32("gui/grid.png")
                            .u16(TAG_BGSELIMG).u8(1).str32("gui/sel.png")
                            .u16(TAG_TAB_SELECTED_INDEX).i32(2)
                            .u16(TAG_ONSHOW_TLV).str32(std::string("\x00\x0b\x00\x00\x00\x00", 6));
    auto node = build(WireBytes::item(1, attrs));
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->getLabel(), "label");
    EXPECT_EQ(node->getBgImg(), "gui/bg.png");
    EXPECT_EQ(node->getBgScale9(), 0);
    // The leading byte 1 belongs to the markup, which makes it 1 + 6 = 7 bytes long.
    ASSERT_EQ(node->getRichTextLen(), 7);
    EXPECT_EQ(std::string(node->getRichText(), 7), "\x01markup");
    EXPECT_EQ(node->getListGridW(), 64);
    EXPECT_EQ(node->getListGridH(), 48);
    EXPECT_EQ(node->getListGridImg(), "gui/grid.png");
    EXPECT_EQ(node->getBgSelImg(), "gui/sel.png");
    EXPECT_EQ(node->getBgSelScale9(), 1);
    EXPECT_EQ(node->getTabSelIndex(), 2);
    ASSERT_EQ(node->getOnShowTlvLen(), 6);
    // Scripts contain zero bytes, so they are compared by length. As a C string this one would
    // already end at its first byte.
    EXPECT_EQ(std::string(node->getOnShowTlv(), 6), std::string("\x00\x0b\x00\x00\x00\x00", 6));
    EXPECT_EQ(node->getTlvLen(), 0) << "the on-show script is not the node's script";
}

TEST(NodeItem, ADefaultNodeHasTheDocumentedValues) {
    // With an empty attribute run nothing is applied, so the getters show the values a node starts
    // with.
    auto node = build(WireBytes::item(4, ""));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getType(), 4);
    EXPECT_EQ(node->getVisibleFlag(), 1);
    EXPECT_EQ(node->getAniLoop(), -1);
    EXPECT_EQ(node->getInputLimit(), 200);
    EXPECT_TRUE(node->isEnable());
    EXPECT_EQ(node->getImgColor(), eng::Color3B(255, 255, 255));
    // The search looks at the node itself too, not only at what lies below it.
    EXPECT_EQ(node->getChildById(0), node.get()) << "a node without TAG_ID has id 0";
}

TEST(NodeItem, TreesAreReadAsTheServerWroteThem) {
    // The table covers child lists whose count or item lengths disagree with the data. The count
    // is only an upper limit: items are read while they fit, so 0x7FFFFFFF with one item behind it
    // gives one child, and a bad header ends the list but keeps the children read before it.
    struct Case {
        const char* name;
        std::string item;
        size_t children;
        int firstChildId;  // -1: none
    } cases[] = {
        {"type 9 with only an id", WireBytes::item(9, idAttr(42)), 0, -1},
        {"children then list items: the later list wins",
         WireBytes::item(3, children(TAG_CHILDREN, {WireBytes::item(1, idAttr(1)), WireBytes::item(1, idAttr(2))}) +
                                children(TAG_LIST_ITEMS, {WireBytes::item(2, idAttr(3))})),
         1, 3},
        {"negative count reads nothing and reading goes on",
         WireBytes::item(1, WireBytes().u16(TAG_CHILDREN).i32(-5).str() + idAttr(8)), 0, -1},
        {"oversized count keeps the children that fit",
         WireBytes::item(1, WireBytes().u16(TAG_CHILDREN).i32(0x7FFFFFFF).raw(WireBytes::item(1, idAttr(4))).str()), 1,
         4},
        {"child whose length runs past its parent ends the list",
         WireBytes::item(1, WireBytes().u16(TAG_CHILDREN).i32(2).raw(WireBytes::item(1, idAttr(5))).u16(1).i32(999).str()),
         1, 5},
        {"child header cut short ends the list",
         WireBytes::item(1, WireBytes().u16(TAG_CHILDREN).i32(1).u16(1).u8(0).str()), 0, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = build(c.item);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getTlvChildren().size(), c.children);
        if (c.firstChildId >= 0 && !node->getTlvChildren().empty()) {
            EXPECT_EQ(node->getTlvChildren()[0]->getId(), c.firstChildId);
            // Children refer back to their parent, whichever of the two list tags brought them.
            EXPECT_EQ(node->getTlvChildren()[0]->getTlvParent(), node.get());
        }
    }
    auto lone = build(WireBytes::item(9, idAttr(42)));
    EXPECT_EQ(lone->getChildById(42), lone.get());
    // The table does not record the root's own id, so the second half of the negative count case
    // is checked here: id 8 stands behind the list and must still be read.
    auto afterNegative = build(WireBytes::item(1, WireBytes().u16(TAG_CHILDREN).i32(-5).str() + idAttr(8)));
    EXPECT_EQ(afterNegative->getId(), 8);
}

TEST(NodeItem, UnknownTagsHaveNoValue) {
    // Tag 99, then 00 0A 00 -> tag 10 with value 0, then 00 00 -> tag 0, then a lone 07.
    std::string attrs = WireBytes().u16(99).raw(std::string("\x00\x0a\x00\x00\x00\x07", 6));
    eng::LogCapture log;
    auto node = build(WireBytes::item(1, attrs));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->getVisibleFlag(), 0);
    EXPECT_TRUE(log.contains("tlv tag:99"));
    EXPECT_TRUE(log.contains("tlv tag:10"));
    EXPECT_TRUE(log.contains("tlv tag:0"));
    EXPECT_TRUE(log.contains("attributes end")) << "the lone last byte is no tag";
}

TEST(NodeItem, ABadAttributeEndsTheAttributesAndKeepsWhatWasApplied) {
    struct Case {
        const char* name;
        std::string bad;
    } cases[] = {
        {"truncated size", WireBytes().u16(TAG_SIZE).i32(1).u8(0).str()},
        {"negative label length", WireBytes().u16(TAG_LABEL).i32(-1).str()},
        {"oversized label length", WireBytes().u16(TAG_LABEL).i32(0x7FFFFFF0).raw("abc").str()},
        {"bound count past the value", WireBytes().u16(TAG_ANIMATION).str16("a").str16("b").u8(0).u16(30000).str()},
        {"image name cut", WireBytes().u16(TAG_BGIMG).u8(0).i32(10).raw("abc").str()},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good id stands on either side of the bad attribute. The trailing one also counts as
        // data for it: the image name claims 10 bytes, but "abc" and the six bytes of id 9 make
        // only 9, so it is refused.
        auto node = build(WireBytes::item(1, idAttr(3) + c.bad + idAttr(9)));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getId(), 3) << "applied before the bad one, nothing after it";
        // Null, not an empty string: a refused length must not leave a label behind.
        EXPECT_EQ(node->getLabel(), nullptr);
        // A count of 30000 cannot be met by the few bytes left, and no name from a partial read
        // may remain.
        EXPECT_TRUE(node->getBindNames().empty());
    }
}

TEST(NodeItem, RepeatedValuesReplaceTheEarlierOnes) {
    auto node = build(WireBytes::item(
        1, WireBytes().u16(TAG_LABEL).str32("one").u16(TAG_LABEL).str32("two").u16(TAG_USERDATA).str32("u").str()));
    ASSERT_TRUE(node);
    EXPECT_STREQ(node->getLabel(), "two");
    int32_t n = 0;
    // The length comes back through the reference argument, beside the pointer to the text.
    EXPECT_STREQ(node->getUserData(n), "u");
    EXPECT_EQ(n, 1);
}

TEST(NodeItem, SearchByIdPrefersChildrenOverTabPages) {
    // Id 5 occurs twice, in a child and in a tab page, and only the labels tell the two apart.
    std::string item = WireBytes::item(
        7, children(TAG_CHILDREN, {WireBytes::item(1, idAttr(4)), WireBytes::item(1, idAttr(5) + WireBytes().u16(TAG_LABEL).str32("child").str())}) +
               children(TAG_TAB_HEADS, {WireBytes::item(3, idAttr(6))}) +
               children(TAG_TAB_PAGES, {WireBytes::item(1, idAttr(5) + WireBytes().u16(TAG_LABEL).str32("page").str())}));
    auto node = build(item);
    ASSERT_TRUE(node);
    Tlv_Node* hit = node->getChildById(5);
    ASSERT_NE(hit, nullptr);
    EXPECT_STREQ(hit->getLabel(), "child");
    EXPECT_TRUE(node->getHeadsAreList());
    // Tab heads are searched as well, and the result is the node held in the list, not a copy.
    EXPECT_EQ(node->getChildById(6), node->getTabHeads()[0].get());
    // An id that occurs nowhere gives null.
    EXPECT_EQ(node->getChildById(77), nullptr);
}

TEST(NodeItem, DeepTreesStopAtTheDepthLimit) {
    std::string item = WireBytes::item(1, idAttr(1000));
    // Builds the tree from the inside out. The innermost item has id 1000, and 99 wraps with ids
    // 999 down to 901 make 100 levels, well past the limit.
    for (int depth = 999; depth > 900; --depth)
        item = WireBytes::item(1, idAttr(depth) + children(TAG_CHILDREN, {item}));
    eng::LogCapture log;
    auto root = build(item);
    ASSERT_TRUE(root);
    int levels = 1;
    // Follows the first child down, counting the root as level 1. The node at the limit is still
    // created, but stays without children.
    for (Tlv_Node* n = root.get(); !n->getTlvChildren().empty(); n = n->getTlvChildren()[0].get()) ++levels;
    EXPECT_EQ(levels, Tlv_Node::kMaxDepth);
    EXPECT_TRUE(log.contains("deeper than 64"));
}

TEST(NodeItem, UpdatesStepOverChildItemsAndMoveTheNode) {
    auto node = build(WireBytes::item(1, idAttr(1)));
    // The child list comes first on purpose. An update does not add the child, yet it has to step
    // over the whole item to find the position and visible tags behind it.
    std::string run = WireBytes()
                          .u16(TAG_CHILDREN).i32(1).raw(WireBytes::item(1, idAttr(2)))
                          .u16(TAG_POSITION).i32(5).i32(6)
                          .u16(TAG_VISIBLE).u8(0);
    node->updateTlvAttrs(run.data(), static_cast<long>(run.size()));
    EXPECT_TRUE(node->getTlvChildren().empty());
    // An update moves the engine node itself, not just the field that holds the position read from
    // the item.
    EXPECT_FLOAT_EQ(node->getPositionX(), 5.0f);
    EXPECT_FALSE(node->isVisible());
}

TEST(NodeItem, ReplacingTheStatusTreeReleasesThePreviousOne) {
    velmora_setRootNode(build(WireBytes::item(1, idAttr(1))).get());
    // This extra reference keeps the old tree alive, so its count can still be read once the
    // global has let go.
    eng::RefPtr<Tlv_Node> first(g_rootnode);
    unsigned before = first->getReferenceCount();
    // No pool is drained between the two readings, so the difference of one can only be the
    // reference held by the global.
    velmora_setRootNode(build(WireBytes::item(1, idAttr(2))).get());
    EXPECT_EQ(first->getReferenceCount(), before - 1) << "the global let go of the old tree";
    EXPECT_EQ(g_rootnode->getId(), 2);
    // Clears the global, so the second tree does not outlive the test.
    velmora_setRootNode(nullptr);
}

TEST(NodeItem, ANodeKeptPastItsParentNoLongerPointsAtIt) {
    auto root = build(WireBytes::item(
        7, children(TAG_CHILDREN, {WireBytes::item(1, idAttr(2))}) + children(TAG_TAB_HEADS, {WireBytes::item(2, idAttr(3))}) +
               children(TAG_TAB_PAGES, {WireBytes::item(1, idAttr(4))})));
    ASSERT_TRUE(root);
    // One node from each of the three lists, since the parent link has to be cleared for children,
    // tab heads and tab pages alike.
    eng::RefPtr<Tlv_Node> kept[] = {eng::RefPtr<Tlv_Node>(root->getTlvChildren()[0]), eng::RefPtr<Tlv_Node>(root->getTabHeads()[0]),
                                    eng::RefPtr<Tlv_Node>(root->getTabPages()[0])};
    for (auto& k : kept) EXPECT_EQ(k->getTlvParent(), root.get());
    root.reset();
    // The pool still holds a reference from create(). Only after the drain is the root destroyed,
    // and only then are the links of the kept nodes cleared.
    eng::AutoreleasePool::instance().drain();
    for (auto& k : kept) EXPECT_EQ(k->getTlvParent(), nullptr) << "node " << k->getId();
}

TEST(NodeItem, ASwallowingNodeTakesTouchesOnlyWhileShown) {
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    int below = 0;
    auto* ground = eng::Node::create();
    scene->addChild(ground);
    auto* l = eng::TouchListener::create();
    // Returns true to claim the touch, so the counter shows whether it got past the node above.
    l->onTouchBegan = [&](eng::Touch*) { ++below; return true; };
    eng::Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, ground);
    struct Case { const char* name; int swallow; bool shown; int reachesBelow; } cases[] = {
        {"swallowing and shown", 1, true, 0},
        {"swallowing but hidden", 1, false, 1},
        {"not swallowing", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = build(WireBytes::item(1, idAttr(5) + WireBytes().u16(TAG_SWALLOWTOUCH).u8(c.swallow).str()));
        ASSERT_TRUE(node);
        // Order 1 puts the node above the ground, so with scene graph priority it is offered the
        // touch first.
        scene->addChild(node.get(), 1);
        node->setVisible(c.shown);
        eng::headless::step();
        // Set back right before the tap, so the count covers this one touch.
        below = 0;
        // The item gives the node neither size nor position, so a swallowed tap here does not
        // depend on bounds set by the server.
        eng::headless::tap({480, 270});
        EXPECT_EQ(below, c.reachesBelow);
        // Without this, the swallowing node of the first case would still be in the scene and
        // could take the taps of the later ones.
        node->removeFromParent();
    }
}
