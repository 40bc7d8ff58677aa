// What tests can see of the engine: the scene-graph dump, a node's actions, and init
// failures on request for the null paths of factories.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eng/ActionManager.h"
#include "eng/Actions.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Layer.h"
#include "eng/LayerColor.h"
#include "eng/Menu.h"
#include "eng/Scene.h"
#include "eng/SceneGraphDump.h"
#include "eng/ScrollView.h"
#include "support/SceneFixtures.h"

using namespace eng;

namespace {
// A type of the test's own, so the expected dump has to show a qualified class name, with the
// anonymous namespace spelled out.
struct StatusPanel : Node {};
} // namespace

TEST(SceneGraphDump, ListsEveryNodeInChildOrderWithItsStateForGoldenTests) {
    Scene* scene = fixtures::runScene();
    Layer* layer = Layer::create();
    scene->addChild(layer, 0, 123);
    auto* panel = makeAutoreleased<StatusPanel>();
    panel->setContentSize(Size(100, 40));
    panel->setAnchorPoint(Vec2(0.5f, 0.5f));
    panel->setPosition(480, 270);
    panel->setNodeId(1110);
    panel->setName("status");
    // The dump lists selectors in the order they were scheduled, not by interval: heartbeat at 60
    // seconds comes before blink at 0.5.
    panel->schedule([](float) {}, "heartbeat", 60);
    panel->schedule([](float) {}, "blink", 0.5f);
    panel->scheduleUpdate();
    panel->runAction(DelayTime::create(5));
    layer->addChild(panel, 2);
    Node* back = Node::create();
    back->setVisible(false);
    back->setScale(2);
    back->setContentSize(Size(10, 10));
    // With z -1 this node is listed ahead of the panel at z 2, although it was added later.
    layer->addChild(back, -1, 7);
    Node* parked = Node::create();  // never added: idle
    parked->setPosition(1.5f, -2);
    back->addChild(parked);
    // Between the removal and the second addChild no parent holds this node, so the test's own
    // reference keeps it alive; the release further down balances it.
    back->retain();
    back->removeFromParentAndCleanup(false);
    layer->addChild(back);  // keeps z -1 and tag 7, enters again

    // World rectangles include anchor and parent scale. The panel's left edge is 480 - 0.5 * 100 =
    // 430 and its bottom 270 - 0.5 * 40 = 250. The hidden node's 10 x 10 becomes 20 x 20 at scale
    // 2, and its child at (1.5,-2) lands at (3,-4). A hidden node and its children are still
    // listed.
    EXPECT_EQ(dumpSceneGraph(scene),
              "eng::Scene tag=-1 id=0 z=0 pos=(0,0) world=(0,0,960,540) visible running\n"
              "  eng::Layer tag=123 id=0 z=0 pos=(0,0) world=(0,0,960,540) visible running\n"
              "    eng::Node tag=7 id=0 z=-1 pos=(0,0) world=(0,0,20,20) hidden running\n"
              "      eng::Node tag=-1 id=0 z=0 pos=(1.5,-2) world=(3,-4,0,0) visible running\n"
              "    (anonymous namespace)::StatusPanel\"status\" tag=-1 id=1110 z=2 pos=(480,270) "
              "world=(430,250,100,40) visible running update selectors=heartbeat,blink actions=1\n");
    back->release();
    EXPECT_EQ(dumpSceneGraph(nullptr), "");
}

TEST(SceneGraphDump, DetachedNodesShowAsIdle) {
    fixtures::runScene();
    Node* n = Node::create();
    n->addChild(Node::create(), 0, 5);
    EXPECT_EQ(dumpSceneGraph(n),
              "eng::Node tag=-1 id=0 z=0 pos=(0,0) world=(0,0,0,0) visible idle\n"
              "  eng::Node tag=5 id=0 z=0 pos=(0,0) world=(0,0,0,0) visible idle\n");
}

TEST(ActionQueries, ANodesActionsInTheOrderTheyWereRunUntilTheyEnd) {
    Scene* scene = fixtures::runScene();
    Node* n = Node::create();
    scene->addChild(n);
    Action* longer = n->runAction(DelayTime::create(1));
    // Shorter than one frame, so a single step ends it while the one-second delay goes on.
    Action* shorter = n->runAction(DelayTime::create(0.01f));
    auto* am = Director::getInstance()->getActionManager();
    EXPECT_EQ(am->actionsOf(n), (std::vector<Action*>{longer, shorter}));
    headless::step();
    // The action that ended has left the list, and the one still running keeps its place.
    EXPECT_EQ(am->actionsOf(n), (std::vector<Action*>{longer}));
    n->stopAllActions();
    EXPECT_TRUE(am->actionsOf(n).empty());
}

// The type is held by reference, which is sound because type_info objects live until the program
// ends.
struct FailCase {
    const char* name;
    const std::type_info& type;
    std::function<Node*()> make;
};

TEST(InitFailure, AskedForClassFailsItsNextInitsAndTheFactoryGivesNull) {
    const std::vector<FailCase> cases = {
        {"node", typeid(Node), [] { return Node::create(); }},
        {"layer", typeid(Layer), [] { return Layer::create(); }},
        {"colour layer", typeid(LayerColor), [] { return LayerColor::create(Color4B(0, 0, 0, 128)); }},
        {"menu", typeid(Menu), [] { return Menu::create(); }},
        {"scroll view", typeid(ScrollView), [] { return ScrollView::create(Size(100, 100)); }},
        {"scene", typeid(Scene), [] { return Scene::create(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arms two failures: the first two calls of the factory give null and the third succeeds,
        // which also leaves nothing armed for the next case.
        Node::failInitOf(c.type, 2);
        EXPECT_EQ(c.make(), nullptr);
        EXPECT_EQ(c.make(), nullptr);
        EXPECT_NE(c.make(), nullptr) << "only as many failures as asked";
    }
    // Only the named class fails, not its bases or subclasses.
    Node::failInitOf(typeid(Layer));
    EXPECT_NE(LayerColor::create(Color4B(0, 0, 0, 0)), nullptr);
    EXPECT_NE(Node::create(), nullptr);
    Director::getInstance()->reset();  // forgets the failure that is left
    EXPECT_NE(Layer::create(), nullptr);
}
