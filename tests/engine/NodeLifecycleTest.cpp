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
// Counts the calls that reach the node. Only exit and clean-up go into the order list, since their
// sequence is what the removal cases compare.
struct Counted : Node {
    int enters = 0, exits = 0, updates = 0, ticks = 0;
    std::vector<std::string> order;
    void onEnter() override { ++enters; Node::onEnter(); }
    void onExit() override { ++exits; order.push_back("exit"); Node::onExit(); }
    void cleanup() override { order.push_back("cleanup"); Node::cleanup(); }
    void update(float) override { ++updates; }
};
} // namespace

// One way of removing a node, and what is left of its scheduled work after it returns to the
// scene.
struct RemovalCase {
    const char* name;
    bool cleanup;
    int ticksAfterReAdd;  // frames 3 after re-adding
    size_t actionsAfterReAdd;
    std::vector<std::string> order;
};

// Both cases go through the same steps: schedule three kinds of work, remove the node, run frames
// off the stage, add it again and run frames once more. Only the clean-up flag differs, so any
// difference in the counts comes from it.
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
        // An interval of 0 fires on every frame, so three frames give three ticks.
        n->schedule([n](float) { ++n->ticks; }, "tick", 0);
        // Long enough to be still running at the end, so the action count shows whether it was
        // kept or cancelled.
        n->runAction(DelayTime::create(100));
        headless::step();
        // After the step above the scene is the only owner, so removing the node without this
        // reference would destroy it.
        n->retain();
        n->removeFromParentAndCleanup(c.cleanup);
        EXPECT_EQ(n->order, c.order);
        // Forgets the frame run before the removal, so the counts below belong to later frames
        // alone.
        n->ticks = n->updates = 0;
        headless::stepFrames(3);
        EXPECT_EQ(n->ticks, 0) << "a node off the stage gains nothing";
        EXPECT_EQ(n->updates, 0);
        scene->addChild(n);
        // The node enters again in both cases: clean-up decides about its work, not about its
        // entering.
        EXPECT_EQ(n->enters, 2);
        headless::stepFrames(3);
        // With clean-up nothing comes back: 0 ticks, 0 updates, 0 actions. Without it the three
        // frames give 3 ticks and 3 updates, and the action is still there.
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
    // Holds the node while it has no parent, until the second one takes it.
    a->retain();
    a->removeFromParentAndCleanup(false);
    Node* other = Node::create();
    other->addChild(c, 0, 9);
    other->addChild(a);  // keeps z 5 and tag 9
    a->release();
    EXPECT_EQ(a->getLocalZOrder(), 5);
    EXPECT_EQ(a->getTag(), 9);
    // Sorted by z: c at 0 comes before a at 5, so the lookup of their shared tag finds c.
    EXPECT_EQ(other->getChildren(), (std::vector<Node*>{c, a}));
    EXPECT_EQ(other->getChildByTag(9), c);
    EXPECT_EQ(root->getChildByTag(9), b);
    // Only b is left under root, as a has moved away, so this empties it.
    root->removeChildByTag(9);
    EXPECT_EQ(root->getChildrenCount(), 0u);
}

// ---- the scheduler changed from inside its pass ------------------------------------------------

namespace {
// Records what fired in which frame. The selectors keep a reference to it, so it must outlive
// them.
struct PassLog {
    Scene* scene = nullptr;
    // Holds frame marks and callback names in one list: "|", "a", "|" means that a fired in the
    // first frame and nothing did in the second.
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

// A change made during a pass. The arrange function schedules the callbacks before the first
// frame, and the change itself happens inside one of them.
struct ChangeCase {
    const char* name;
    std::function<void(PassLog&)> arrange;
    std::vector<std::string> expected;  // over three frames, "|" before each
};

// The rule for all cases: a removal takes effect at once, even for an entry this pass has yet to
// reach, while an addition has to wait for the next frame.
TEST(SchedulerChanges, EntriesRemovedDuringAPassAreSkippedAndAddedOnesWaitForTheNextFrame) {
    const std::vector<ChangeCase> cases = {
        {"a selector removes a later one",
         [](PassLog& l) {
             // a was scheduled first and so runs first. It removes b before the pass gets there,
             // so b never fires; in later frames the key is already gone and the call changes
             // nothing.
             l.scene->schedule([&l](float) { l.fired.push_back("a"); l.scene->unschedule("b"); }, "a", 0);
             l.scene->schedule([&l](float) { l.fired.push_back("b"); }, "b", 0);
         },
         {"|", "a", "|", "a", "|", "a"}},
        {"a selector adds another",
         [](PassLog& l) {
             l.scene->schedule(
                 [&l](float) {
                     l.fired.push_back("a");
                     // The check stops a from scheduling b anew on every frame. Added in frame 1,
                     // b first fires in frame 2, after a.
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
                     // Uses the key of the selector that is running, which replaces it. The new
                     // interval is two frames, so frame 2 stays empty and a2 comes in frame 3.
                     l.scene->schedule([&l](float) { l.fired.push_back("a2"); }, "a", 2 * headless::kFrame);
                 },
                 "a", 0);
         },
         {"|", "a", "|", "|", "a2"}},
        {"an update removes a selector of this pass",
         [](PassLog& l) {
             // Although s is scheduled first, the update runs before it in the frame and removes
             // it, so s never fires.
             l.scene->schedule([&l](float) { l.fired.push_back("s"); }, "s", 0);
             Director::getInstance()->getScheduler()->scheduleUpdate(
                 l.scene, 0, [&l](float) { l.fired.push_back("u"); l.scene->unschedule("s"); }, false);
         },
         {"|", "u", "|", "u", "|", "u"}},
        {"a selector removes every callback of its node",
         [](PassLog& l) {
             l.scene->scheduleUpdate();
             // This takes away a itself, the node's update and b, which was still due in the same
             // pass. Frames 2 and 3 are therefore empty.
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
        // Reset before log goes out of scope, because the scene's selectors still refer to it.
        Director::getInstance()->reset();
    }
}

// ---- a lifecycle hook that changes its parent's children -----------------------------------

namespace {
// Kept outside the node so that the counts can still be read after the node has been destroyed.
struct Tally {
    int enters = 0, cleanups = 0;
    bool dead = false;
};
// A node whose hooks run after the base class has done its part, so a hook finds this node's own
// step finished while the parent is still going through the siblings.
struct Hooked : Node {
    Tally* tally = nullptr;
    std::function<void()> onEnterDo, onExitDo, onCleanupDo;
    // Nodes without a tally are left out, which is why every use checks for null.
    ~Hooked() override { if (tally) tally->dead = true; }
    void onEnter() override {
        if (tally) ++tally->enters;
        Node::onEnter();
        if (onEnterDo) onEnterDo();
    }
    void onExit() override {
        Node::onExit();
        if (onExitDo) onExitDo();
    }
    void cleanup() override {
        if (tally) ++tally->cleanups;
        Node::cleanup();
        if (onCleanupDo) onCleanupDo();
    }
};
} // namespace

// The arrange step sets up hooks and may already put the parent on the stage; the act step then
// triggers the walk over the children during which the hook fires.
struct SiblingCase {
    const char* name;
    // Given the scene, the parent, the hooked first child and the second child.
    std::function<void(Scene*, Node*, Hooked*, Hooked*)> arrange;
    std::function<void(Scene*, Node*)> act;
    int enters, cleanups;  // of the second child
    bool dead;
};

// The first child's hook always changes the second child, which the parent would reach next. The
// counts show whether the parent calls the second child again after it has gone.
TEST(NodeHooks, AChildRemovedOrMovedByASiblingsHookIsNotCalledAgainByItsOldParent) {
    const std::vector<SiblingCase> cases = {
        {"enter removes a later sibling, which dies",
         [](Scene*, Node* p, Hooked* a, Hooked* b) { a->onEnterDo = [p, b] { p->removeChild(b); }; },
         [](Scene* s, Node* p) { s->addChild(p); }, 0, 1, true},
        {"enter moves a later sibling onto the stage",
         [](Scene* s, Node* p, Hooked* a, Hooked* b) {
             a->onEnterDo = [s, b] {
                 // The old parent is the only owner, so without this the child would die on
                 // removal, before the scene could take it.
                 RefPtr<Node> hold(b);
                 b->removeFromParentAndCleanup(false);
                 // The scene is running, so the child enters here. The count of 1 shows that the
                 // old parent does not enter it a second time.
                 s->addChild(b);
             };
         },
         [](Scene* s, Node* p) { s->addChild(p); }, 1, 0, false},
        {"exit removes a later sibling, which dies",
         [](Scene* s, Node* p, Hooked* a, Hooked* b) {
             // On the stage first, so the second child enters once. When the parent leaves, the
             // first child's exit removes the second, which is cleaned up by that removal and not
             // again by the parent.
             s->addChild(p);
             a->onExitDo = [p, b] { p->removeChild(b); };
         },
         [](Scene*, Node* p) { p->removeFromParent(); }, 1, 1, true},
        {"clean-up removes a later sibling, which dies",
         [](Scene* s, Node* p, Hooked* a, Hooked* b) {
             s->addChild(p);
             // At this point the parent is already in its clean-up walk; the removal cleans up the
             // sibling, and the walk must not reach for it afterwards.
             a->onCleanupDo = [p, b] { p->removeChild(b); };
         },
         [](Scene*, Node* p) { p->removeFromParent(); }, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = fixtures::runScene();
        Tally tally;
        // The test's own reference keeps the parent alive after the act step takes it off the
        // scene.
        RefPtr<Node> parent(Node::create());
        auto* a = makeAutoreleased<Hooked>();
        auto* b = makeAutoreleased<Hooked>();
        // Only the second child is watched; the first is there to carry the hook.
        b->tally = &tally;
        parent->addChild(a);
        parent->addChild(b);
        headless::step();  // from now on the children are owned by their parent alone
        c.arrange(scene, parent.get(), a, b);
        c.act(scene, parent.get());
        headless::step();
        EXPECT_EQ(tally.enters, c.enters);
        EXPECT_EQ(tally.cleanups, c.cleanups);
        EXPECT_EQ(tally.dead, c.dead);
        // The hooks hold raw pointers to the parent and to a sibling that may be dead, so they
        // must not fire during the teardown.
        a->onEnterDo = a->onExitDo = a->onCleanupDo = nullptr;
        parent.reset();
        Director::getInstance()->reset();
        // In the case where the child was moved, it lived on in the scene until the reset; in the
        // others it was dead already.
        EXPECT_TRUE(tally.dead);
    }
}

// ---- clearing all children -----------------------------------------------------------------

namespace {
// What one child saw of its parent while it was being taken off.
struct Seen {
    int exits = 0, cleanups = 0;
    // Stays -1 if the child never exits.
    int exitOrder = -1;
    size_t siblingsAtExit = 0;  // the parent's child count during the exit
    bool atItsPlaceAtExit = false;
};
// The seen and clock pointers must be set before the node can exit, since the exit writes through
// them without a check.
struct Watched : Node {
    Seen* seen = nullptr;
    int place = 0;
    // Shared by all children of a run: each exit takes the current number and moves it on, which
    // gives the order of leaving.
    int* clock = nullptr;
    std::function<void()> onExitDo;
    void onExit() override {
        Node::onExit();
        ++seen->exits;
        seen->exitOrder = (*clock)++;
        if (Node* p = getParent()) {
            seen->siblingsAtExit = p->getChildrenCount();
            // The bound comes first, because after a shift the place may lie past the end of the
            // list.
            seen->atItsPlaceAtExit = static_cast<size_t>(place) < p->getChildrenCount() &&
                                     p->getChildren()[static_cast<size_t>(place)] == this;
        }
        // Last, so that the snapshot above shows the parent as it was before the hook changed it.
        if (onExitDo) onExitDo();
    }
    void cleanup() override {
        ++seen->cleanups;
        Node::cleanup();
    }
};

struct ClearCase {
    const char* name;
    // Given the parent and its children in order; may add hooks.
    std::function<void(Node*, std::vector<Watched*>&)> arrange;
    // Whether every exit finds its child at its own place (not when a hook shifts them).
    bool everyExitAtItsPlace;
};
} // namespace

// Clearing takes the children off from the last: each exit finds the child still at its own
// place with every earlier sibling before it (nothing shifted, nothing searched), and every
// child ends with no parent, one exit, one clean-up and one release, even when an exit hook
// changes the parent's children under the loop.
TEST(NodeClearing, EveryChildLeavesOnceFromTheLastWithItsParentAndReferenceGone) {
    constexpr int kChildren = 300;
    const std::vector<ClearCase> cases = {
        {"plain children", [](Node*, std::vector<Watched*>&) {}, true},
        {"an exit removes the first sibling, so the others shift",
         [](Node* p, std::vector<Watched*>& c) {
             // Children leave from 299 downwards. When 150 goes, child 0 is removed early and
             // children 1 to 149 move down by one, so their exits no longer find them at their own
             // places.
             Watched* first = c[0];
             c[150]->onExitDo = [p, first] { p->removeChild(first); };
         },
         false},
        {"an exit takes its own child off its parent",
         [](Node*, std::vector<Watched*>& c) {
             Watched* self = c[100];
             // The child asks to leave without clean-up, yet the clearing still owes it exactly
             // one exit, one clean-up and one release.
             self->onExitDo = [self] { self->removeFromParentAndCleanup(false); };
         },
         true},
        {"an exit adds a new child to the parent",
         [](Node* p, std::vector<Watched*>& c) {
             // The last child leaves first, so the newcomer appears at the start of the clearing.
             // It has to go as well, and before child 298 exits, which must see 299 children.
             c[kChildren - 1]->onExitDo = [p] { p->addChild(Node::create()); };
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene* scene = fixtures::runScene();
        RefPtr<Node> parent(Node::create());
        scene->addChild(parent.get());
        // Sized once and not grown afterwards, because the children keep pointers to its elements.
        std::vector<Seen> seen(kChildren);
        // A second reference to each child, so that its parent and reference count can be checked
        // after the clearing.
        std::vector<RefPtr<Watched>> held;
        std::vector<Watched*> kids;
        int clock = 0;
        for (int i = 0; i < kChildren; ++i) {
            auto* w = makeAutoreleased<Watched>();
            w->seen = &seen[static_cast<size_t>(i)];
            w->place = i;
            w->clock = &clock;
            parent->addChild(w);
            held.emplace_back(w);
            kids.push_back(w);
        }
        // Drains the pool; otherwise its references would be counted below as well.
        headless::step();
        for (auto& w : held) ASSERT_EQ(w->getReferenceCount(), 2u) << "the parent's and the test's";
        c.arrange(parent.get(), kids);

        parent->removeAllChildrenWithCleanup(true);

        EXPECT_EQ(parent->getChildrenCount(), 0u);
        // Counted rather than checked on the spot, as one case expects the places to be wrong.
        int wrongPlace = 0;
        for (int i = 0; i < kChildren; ++i) {
            const Seen& s = seen[static_cast<size_t>(i)];
            SCOPED_TRACE(i);
            EXPECT_EQ(held[static_cast<size_t>(i)]->getParent(), nullptr);
            EXPECT_EQ(held[static_cast<size_t>(i)]->getReferenceCount(), 1u) << "released once by the parent";
            EXPECT_EQ(s.exits, 1);
            EXPECT_EQ(s.cleanups, 1);
            if (!s.atItsPlaceAtExit) ++wrongPlace;
        }
        if (c.everyExitAtItsPlace) {
            EXPECT_EQ(wrongPlace, 0);
            for (int i = 0; i < kChildren; ++i) {
                // Child 299 takes number 0 and sees 300 children; child 0 takes number 299 and
                // sees just itself.
                EXPECT_EQ(seen[static_cast<size_t>(i)].exitOrder, kChildren - 1 - i) << "the last child leaves first";
                EXPECT_EQ(seen[static_cast<size_t>(i)].siblingsAtExit, static_cast<size_t>(i + 1))
                    << "every earlier sibling still there";
            }
        }
        // The hooks point at the parent and at siblings, so they go before the references that
        // keep those alive.
        for (auto& w : held) w->onExitDo = nullptr;
        held.clear();
        parent.reset();
        Director::getInstance()->reset();
    }
}
