// Removal with and without clean-up, re-adding, and changes to the scheduler made from
// inside its own pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eng/Actions.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Node.h"
#include "eng/Scene.h"
#include "eng/Scheduler.h"
#include "support/SceneFixtures.h"

using namespace eng;

namespace {
struct Counted : Node {
    int enters = 0, exits = 0, updates = 0, ticks = 0;
    std::vector<std::string> order;
    void onEnter() override { ++enters; Node::onEnter(); }
    void onExit() override { ++exits; order.push_back("exit"); Node::onExit(); }
    void cleanup() override { order.push_back("cleanup"); Node::cleanup(); }
    void update(float) override { ++updates; }
};
} // namespace

struct RemovalCase {
    const char* name;
    bool cleanup;
    int ticksAfterReAdd;  // frames 3 after re-adding
    size_t actionsAfterReAdd;
    std::vector<std::string> order;
};

TEST(NodeRemoval, CleanupCancelsWorkWhileWithoutItWorkWaitsAndResumesOnReAdd) {
    const std::vector<RemovalCase> cases = {
        {"with clean-up", true, 0, 0, {"exit", "cleanup"}},
        {"without clean-up", false, 3, 1, {"exit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = fixtures::runScene();
        auto* n = makeAutoreleased<Counted>();
        scene->addChild(n);
        EXPECT_EQ(n->enters, 1) << "adding to a running parent enters at once";
        n->scheduleUpdate();
        n->schedule([n](float) { ++n->ticks; }, "tick", 0);
        n->runAction(DelayTime::create(100));
        headless::step();
        n->retain();
        n->removeFromParentAndCleanup(c.cleanup);
        EXPECT_EQ(n->order, c.order);
        n->ticks = n->updates = 0;
        headless::stepFrames(3);
        EXPECT_EQ(n->ticks, 0) << "a node off the stage gains nothing";
        EXPECT_EQ(n->updates, 0);
        scene->addChild(n);
        EXPECT_EQ(n->enters, 2);
        headless::stepFrames(3);
        EXPECT_EQ(n->ticks, c.ticksAfterReAdd);
        EXPECT_EQ(n->updates, c.ticksAfterReAdd);
        EXPECT_EQ(n->getNumberOfRunningActions(), c.actionsAfterReAdd);
        n->release();
        Director::getInstance()->reset();
    }
}

TEST(NodeChildren, AddKeepsTheChildsOwnZAndTagAndTagLookupTakesTheFirstInOrder) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    root->addChild(a, 5, 9);
    root->addChild(b, 1, 9);  // duplicate tag, drawn earlier
    a->retain();
    a->removeFromParentAndCleanup(false);
    Node* other = Node::create();
    other->addChild(c, 0, 9);
    other->addChild(a);  // keeps z 5 and tag 9
    a->release();
    EXPECT_EQ(a->getLocalZOrder(), 5);
    EXPECT_EQ(a->getTag(), 9);
    EXPECT_EQ(other->getChildren(), (std::vector<Node*>{c, a}));
    EXPECT_EQ(other->getChildByTag(9), c);
    EXPECT_EQ(root->getChildByTag(9), b);
    root->removeChildByTag(9);
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

// ---- the scheduler changed from inside its pass ------------------------------------------------

namespace {
struct PassLog {
    Scene* scene = nullptr;
    std::vector<std::string> fired;
    // Frame numbers are written into `fired` before each frame.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            fired.push_back("|");
            headless::step();
        }
    }
};
} // namespace

struct ChangeCase {
    const char* name;
    std::function<void(PassLog&)> arrange;
    std::vector<std::string> expected;  // over three frames, "|" before each
};

TEST(SchedulerChanges, EntriesRemovedDuringAPassAreSkippedAndAddedOnesWaitForTheNextFrame) {
    const std::vector<ChangeCase> cases = {
        {"a selector removes a later one",
         [](PassLog& l) {
             l.scene->schedule([&l](float) { l.fired.push_back("a"); l.scene->unschedule("b"); }, "a", 0);
             l.scene->schedule([&l](float) { l.fired.push_back("b"); }, "b", 0);
         },
         {"|", "a", "|", "a", "|", "a"}},
        {"a selector adds another",
         [](PassLog& l) {
             l.scene->schedule(
                 [&l](float) {
                     l.fired.push_back("a");
                     if (!l.scene->isScheduled("b")) l.scene->schedule([&l](float) { l.fired.push_back("b"); }, "b", 0);
                 },
                 "a", 0);
         },
         {"|", "a", "|", "a", "b", "|", "a", "b"}},
        {"a selector removes itself",
         [](PassLog& l) { l.scene->schedule([&l](float) { l.fired.push_back("a"); l.scene->unschedule("a"); }, "a", 0); },
         {"|", "a", "|", "|"}},
        {"a selector schedules itself again with a longer interval",
         [](PassLog& l) {
             l.scene->schedule(
                 [&l](float) {
                     l.fired.push_back("a");
                     l.scene->schedule([&l](float) { l.fired.push_back("a2"); }, "a", 2 * headless::kFrame);
                 },
                 "a", 0);
         },
         {"|", "a", "|", "|", "a2"}},
        {"an update removes a selector of this pass",
         [](PassLog& l) {
             l.scene->schedule([&l](float) { l.fired.push_back("s"); }, "s", 0);
             Director::getInstance()->getScheduler()->scheduleUpdate(
                 l.scene, 0, [&l](float) { l.fired.push_back("u"); l.scene->unschedule("s"); }, false);
         },
         {"|", "u", "|", "u", "|", "u"}},
        {"a selector removes every callback of its node",
         [](PassLog& l) {
             l.scene->scheduleUpdate();
             l.scene->schedule([&l](float) { l.fired.push_back("a"); l.scene->unscheduleAllCallbacks(); }, "a", 0);
             l.scene->schedule([&l](float) { l.fired.push_back("b"); }, "b", 0);
         },
         {"|", "a", "|", "|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassLog log;
        log.scene = fixtures::runScene();
        c.arrange(log);
        log.frames(3);
        EXPECT_EQ(log.fired, c.expected);
        Director::getInstance()->reset();
    }
}
