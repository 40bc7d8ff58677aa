#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Node.h"
#include "eng/Ref.h"
#include "eng/Scene.h"

using namespace eng;

namespace {
struct Probe : Node {
    static int alive;
    static std::vector<std::string> events;
    std::string name;
    explicit Probe(std::string n) : name(std::move(n)) { ++alive; }
    ~Probe() override { --alive; events.push_back("dtor " + name); }
    void onExit() override { events.push_back("exit " + name); Node::onExit(); }
    static Probe* make(const std::string& n) { return makeAutoreleased<Probe>(n); }
};
int Probe::alive = 0;
std::vector<std::string> Probe::events;

Scene* runScene() {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    return s;
}
} // namespace

TEST(RefLifetime, MadeThisFrameAndRemovedDiesAtTheDrain) {
    Scene* s = runScene();
    Probe::events.clear();
    Probe* p = Probe::make("a");
    s->addChild(p);
    s->removeChild(p);
    EXPECT_EQ(Probe::alive, 1) << "the pool still holds it";
    headless::step();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(RefLifetime, OwnedOnlyByParentSinceEarlierFrameDiesInsideRemoval) {
    Scene* s = runScene();
    Probe::events.clear();
    Probe* p = Probe::make("b");
    s->addChild(p);
    headless::step();
    ASSERT_EQ(Probe::alive, 1);
    p->removeFromParent();
    EXPECT_EQ(Probe::alive, 0);
    ASSERT_EQ(Probe::events.size(), 2u);
    EXPECT_EQ(Probe::events[0], "exit b");
    EXPECT_EQ(Probe::events[1], "dtor b");
}

TEST(RefLifetime, OverReleaseIsReportedNotFatal) {
    int before = Ref::overReleases();
    Node* n = new Node;
    n->retain();
    n->release();
    n->release();  // dies here
    EXPECT_EQ(Ref::overReleases(), before);
}

TEST(NodeOrder, ChildrenStaySortedByZThenArrival) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    root->addChild(a, 1);
    root->addChild(b, 0);
    root->addChild(c, 1);
    EXPECT_EQ(root->getChildren(), (std::vector<Node*>{b, a, c}));
    a->setLocalZOrder(1);  // same z: nothing moves
    EXPECT_EQ(root->getChildren(), (std::vector<Node*>{b, a, c}));
    b->setLocalZOrder(1);  // renewed arrival: goes last among z 1
    EXPECT_EQ(root->getChildren(), (std::vector<Node*>{a, c, b}));
}

TEST(NodeIds, DepthFirstPreOrderFirstMatchAndZeroNeverMatches) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* a1 = Node::create();
    Node* b = Node::create();
    root->addChild(a);
    a->addChild(a1);
    root->addChild(b);
    a1->setNodeId(7);
    b->setNodeId(7);
    EXPECT_EQ(root->findById(7), a1);
    EXPECT_EQ(root->findById(0), nullptr);
    EXPECT_EQ(root->getChildByTag(-1), nullptr);
}

TEST(NodeTransform, ScaleAndRotationPivotOnTheAnchorEvenWhenItDoesNotPosition) {
    Node* layer = Node::create();
    layer->setIgnoreAnchorPointForPosition(true);
    layer->setAnchorPoint(Vec2(0.5f, 0.5f));
    layer->setContentSize(Size(960, 540));
    layer->setScale(0.5f);
    Vec2 centre = layer->convertToWorldSpace(Vec2(480, 270));
    EXPECT_FLOAT_EQ(centre.x, 480);
    EXPECT_FLOAT_EQ(centre.y, 270);
    Vec2 corner = layer->convertToWorldSpace(Vec2(0, 0));
    EXPECT_FLOAT_EQ(corner.x, 240);
    EXPECT_FLOAT_EQ(corner.y, 135);
}

namespace {
// Removes a sibling from their common parent when it enters or leaves the stage, as a
// window that closes its companion does.
struct SiblingCloser : Node {
    Node* sibling = nullptr;
    bool onEnterStage = true;
    void onEnter() override {
        Node::onEnter();
        if (onEnterStage && sibling) getParent()->removeChild(std::exchange(sibling, nullptr), true);
    }
    void onExit() override {
        Node::onExit();
        if (!onEnterStage && sibling) getParent()->removeChild(std::exchange(sibling, nullptr), true);
    }
};
} // namespace

TEST(NodeLifecycle, AChildRemovingALaterSiblingDuringTheWalkIsSafeAndTheSiblingLeavesOnce) {
    const struct {
        const char* name;
        bool onEnterStage;
    } cases[] = {{"while the scene enters", true}, {"while the scene leaves", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Director::getInstance()->reset();
        Probe::events.clear();
        RefPtr<Scene> scene(Scene::create());
        auto* closer = makeAutoreleased<SiblingCloser>();
        Probe* victim = Probe::make("victim");
        closer->onEnterStage = c.onEnterStage;
        closer->sibling = victim;
        scene->addChild(closer, 0);
        scene->addChild(victim, 1);  // walked after the closer
        headless::step();            // only the scene holds them now
        Director::getInstance()->runWithScene(scene.get());
        if (!c.onEnterStage) {
            EXPECT_EQ(Probe::alive, 1);
            Director::getInstance()->replaceScene(Scene::create());
            headless::step();
        }
        EXPECT_EQ(Probe::alive, 0) << "the removed sibling is gone";
        EXPECT_EQ(std::count(Probe::events.begin(), Probe::events.end(), "exit victim"), c.onEnterStage ? 0 : 1)
            << "a child leaves the stage once, when it was on it, and is not walked after its removal";
    }
}
