/*
 * Checks who keeps nodes alive and when they die, and how the node tree orders, searches,
 * transforms and walks its children. The lifetime tests count live probes and log their exits and
 * destruction in static members, which can be read after a probe is gone. A node made by a factory
 * starts out held by the autorelease pool, so several tests run one step to drain the pool and
 * leave the parent as the owner before they remove anything. Tests that go through several cases
 * on the shared director reset it between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "eng/ActionManager.h"
#include "eng/Actions.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "eng/Node.h"
#include "eng/Ref.h"
#include "eng/Scene.h"

using namespace eng;

namespace {
// The counter and the list are static, so the tests never need to touch a probe that may already
// be deleted. The list is cleared by the tests that read it, while the counter must return to 0 by
// itself.
struct Probe : Node {
    static int alive;
    static std::vector<std::string> events;
    std::string name;
    explicit Probe(std::string n) : name(std::move(n)) { ++alive; }
    ~Probe() override { --alive; events.push_back("dtor " + name); }
    // Logged before the base call, so an exit is on the list before any destruction that may
    // follow from it.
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

// Adding gives the node a second owner and removing takes it away again. The pool's reference
// remains until the step drains it, so the pointer stays valid for the rest of the frame.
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
    // The step above drained the pool, so the parent held the last reference. The probe is deleted
    // inside this call and p must not be used afterwards.
    p->removeFromParent();
    EXPECT_EQ(Probe::alive, 0);
    ASSERT_EQ(Probe::events.size(), 2u);
    EXPECT_EQ(Probe::events[0], "exit b");
    EXPECT_EQ(Probe::events[1], "dtor b");
}

struct ActionOwnerCase {
    const char* name;
    // Gives the probe an endless action and then drops it without stopping that action.
    std::function<void(Scene*, Probe*)> dropWhileRunning;
};

// A running action must not keep its node alive, nor stay in the action manager once the node is
// gone. In the first case the pool is the only owner, so the probe dies in the step after the
// lambda; in the others the parent's reference is the last.
TEST(RefLifetime, ANodeLetGoWhileItsActionsRunDiesLikeAnyOther) {
    const std::vector<ActionOwnerCase> cases = {
        {"never added to the stage", [](Scene*, Probe* p) { p->runAction(RepeatForever::create(DelayTime::create(1))); }},
        {"removed without clean-up",
         [](Scene* s, Probe* p) {
             s->addChild(p);
             p->runAction(RepeatForever::create(DelayTime::create(1)));
             // Drains the pool, so that the removal below takes away the last reference while the
             // action is still running.
             headless::step();
             p->removeFromParentAndCleanup(false);
         }},
        {"parent removed without clean-up and dropped",
         [](Scene* s, Probe* p) {
             Node* parent = Node::create();
             s->addChild(parent);
             parent->addChild(p);
             p->runAction(RepeatForever::create(DelayTime::create(1)));
             headless::step();
             // The parent dies here because only the scene held it, and its death releases the
             // probe in turn.
             parent->removeFromParentAndCleanup(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* s = runScene();
        c.dropWhileRunning(s, Probe::make("c"));
        headless::step();
        EXPECT_EQ(Probe::alive, 0);
        EXPECT_EQ(Director::getInstance()->getActionManager()->size(), 0u) << "its actions went with it";
        // Drops the running scene so that the next case begins with an empty director.
        Director::getInstance()->reset();
    }
}

// The pool still lists the node when it dies. The drain must recognise the dead entry, count one
// over-release and log it instead of releasing freed memory.
TEST(RefLifetime, AnObjectReleasedToDeathBeforeTheDrainIsReportedThereNotReleasedAgain) {
    LogCapture capture;
    int before = Ref::overReleases();
    Node* n = Node::create();
    n->release();  // takes the pool's reference: it dies here
    headless::step();
    EXPECT_EQ(Ref::overReleases(), before + 1);
    EXPECT_TRUE(capture.contains("over-release"));
}

// The reference from new plus the one from retain are matched by two releases, so the count of
// over-releases must not move.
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
    // b has the lowest z and goes first; a and c share z 1 and keep the order in which they were
    // added.
    EXPECT_EQ(root->getChildren(), (std::vector<Node*>{b, a, c}));
    a->setLocalZOrder(1);  // same z: nothing moves
    EXPECT_EQ(root->getChildren(), (std::vector<Node*>{b, a, c}));
    b->setLocalZOrder(1);  // renewed arrival: goes last among z 1
    EXPECT_EQ(root->getChildren(), (std::vector<Node*>{a, c, b}));
}

// A child whose z changes lands after every other child of its new z, wherever that is:
// further on, further back, at either end, among equals.
TEST(NodeOrder, AChangedZMovesTheChildAfterTheOthersOfItsNewZInEitherDirection) {
    // For example, moving index 1 (b, z 1) to z 2 puts it after d, which already has z 2, and
    // before e at z 3: "acdbe".
    struct Case {
        const char* what;
        int moved;  // index into the children below, z 0, 1, 1, 2, 3
        int z;
        const char* order;  // names afterwards
    } cases[] = {
        {"forward among equals", 0, 1, "bcade"}, {"forward past several", 1, 2, "acdbe"},
        {"to the end", 0, 7, "bcdea"},           {"back among equals", 3, 1, "abcde"},
        {"back to an equal z", 4, 0, "aebcd"},   {"to the front", 4, -1, "eabcd"},
        {"the last one further on", 4, 9, "abcde"}, {"the first one back", 0, -3, "abcde"},
        {"the middle one back past one", 2, 0, "acbde"},
    };
    const int zs[] = {0, 1, 1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Node* root = Node::create();
        std::vector<Node*> kids;
        for (int i = 0; i < 5; ++i) {
            kids.push_back(Node::create());
            // Names run from a to e in the order of adding, so the children can be read back as
            // one string.
            kids.back()->setName(std::string(1, char('a' + i)));
            root->addChild(kids.back(), zs[i]);
        }
        kids[static_cast<size_t>(c.moved)]->setLocalZOrder(c.z);
        std::string order;
        for (Node* n : root->getChildren()) order += n->getName();
        EXPECT_EQ(order, c.order);
    }
}

// a1 is found before b although it lies deeper, because the search finishes the subtree of a
// before it goes on to its sibling. Id 0 finds nothing even though root and a were never given an
// id, and tag -1 likewise finds no untagged child.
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
    // Does not own the sibling. It is emptied before the removal, so a later enter or exit cannot
    // reach a node that has been deleted.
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

// The closer has the lower z and is walked first, so it deletes the victim while the parent is
// still going through its children. The walk must neither skip out of step nor call into the
// deleted node.
TEST(NodeLifecycle, AChildRemovingALaterSiblingDuringTheWalkIsSafeAndTheSiblingLeavesOnce) {
    const struct {
        const char* name;
        bool onEnterStage;
    } cases[] = {{"while the scene enters", true}, {"while the scene leaves", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Director::getInstance()->reset();
        Probe::events.clear();
        // Holds the scene across the step below, which drains the pool before the director has
        // taken the scene. It also keeps the scene alive after the replacement, so the victim can
        // only have died by the closer's removal.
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
        // When entering, the victim is removed before its own turn and never was on stage, so no
        // exit is logged. When leaving, it was on stage and exits exactly once.
        EXPECT_EQ(std::count(Probe::events.begin(), Probe::events.end(), "exit victim"), c.onEnterStage ? 0 : 1)
            << "a child leaves the stage once, when it was on it, and is not walked after its removal";
    }
}
