/*
 * Checks which listeners a touch reaches, in what order, and what happens when listeners, nodes or
 * scenes change while it is in progress. Most tests hang probes in a running scene, send headless
 * touches and compare the journal the handlers wrote with the expected one. The order of asking
 * follows the drawing order from top to bottom, and the answer given at the start of a touch
 * decides who hears of its later phases. Director, dispatcher and running scene are shared, so
 * tests that loop over cases end their touch and reset the director before the next case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Node.h"
#include "eng/Scene.h"
#include "eng/Touch.h"

using namespace eng;

namespace {

// Called before the nodes are added, so they enter a scene the director already has. The result is
// a plain pointer that the caller does not own.
Scene* runScene() {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    return s;
}

// Looked up on each call, so no test keeps a reference to the dispatcher across a reset of the
// director.
EventDispatcher& events() { return *Director::getInstance()->getEventDispatcher(); }

// A node whose listener writes "<name>:<phase>" into a shared journal.
struct Probe {
    // Neither pointer owns its object. A test that takes the node out of the tree and still needs
    // it has to hold its own reference.
    Node* node = nullptr;
    TouchListener* listener = nullptr;
    bool claim = false;
};

// The handlers keep the journal by reference, so it has to outlive the listener, while name and
// claim are copied into them. Tests may replace single handlers afterwards; the others go on
// writing their usual entries.
Probe makeProbe(const std::string& name, std::vector<std::string>& journal, bool claim, bool swallow) {
    Probe p;
    p.node = Node::create();
    p.node->setName(name);
    p.claim = claim;
    p.listener = TouchListener::create();
    p.listener->setSwallowTouches(swallow);
    p.listener->onTouchBegan = [&journal, name, claim](Touch*) {
        journal.push_back(name + ":began");
        return claim;
    };
    p.listener->onTouchMoved = [&journal, name](Touch*) { journal.push_back(name + ":moved"); };
    p.listener->onTouchEnded = [&journal, name](Touch*) { journal.push_back(name + ":ended"); };
    p.listener->onTouchCancelled = [&journal, name](Touch*) { journal.push_back(name + ":cancelled"); };
    // The node has no parent yet. The listener is tied to it already but is not asked until the
    // node runs in the running scene.
    events().addListenerWithSceneGraphPriority(p.listener, p.node);
    return p;
}

// Turns the dispatcher's node pointers into names, so a failed comparison prints something
// readable.
std::vector<std::string> names(const std::vector<const Node*>& nodes) {
    std::vector<std::string> out;
    for (const Node* n : nodes) out.push_back(n->getName());
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

// Who is asked first, for trees that differ only in drawing order.
TEST(TouchPriority, ListenersAreAskedInReverseDrawingOrderWithGlobalZFirst) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the builders capture nothing; scene and
        // journal come in as arguments.
        void (*build)(Scene*, std::vector<std::string>&);
        Strings asked;
    };
    const Case cases[] = {
        {"a later sibling is drawn on top and asked first",
         [](Scene* s, std::vector<std::string>& j) {
             s->addChild(makeProbe("A", j, false, false).node);
             s->addChild(makeProbe("B", j, false, false).node);
         },
         {"B", "A"}},
        {"a higher local z is asked before a later arrival",
         [](Scene* s, std::vector<std::string>& j) {
             // A is added first and would lie under B by arrival alone; its z of 1 draws it later
             // and so puts it first in line.
             s->addChild(makeProbe("A", j, false, false).node, 1);
             s->addChild(makeProbe("B", j, false, false).node, 0);
         },
         {"A", "B"}},
        {"children of z >= 0 above their parent, negative z below it",
         [](Scene* s, std::vector<std::string>& j) {
             Node* p = makeProbe("P", j, false, false).node;
             s->addChild(p);
             // Drawing goes N, P, C, since a negative z places a child before its parent. Asking
             // goes the other way: C, P, N.
             p->addChild(makeProbe("N", j, false, false).node, -1);
             p->addChild(makeProbe("C", j, false, false).node, 1);
         },
         {"C", "P", "N"}},
        {"a higher global z wins over tree order",
         [](Scene* s, std::vector<std::string>& j) {
             Node* a = makeProbe("A", j, false, false).node;
             // Tree order alone draws A, B, BC and would ask A last. The global z lifts A above
             // the whole tree, including the child of its later sibling.
             a->setGlobalZOrder(1);
             s->addChild(a);
             Node* b = makeProbe("B", j, false, false).node;
             s->addChild(b);
             b->addChild(makeProbe("BC", j, false, false).node);
         },
         {"A", "BC", "B"}},
        {"changing z renews arrival: a raised node goes on top",
         [](Scene* s, std::vector<std::string>& j) {
             Node* a = makeProbe("A", j, false, false).node;
             s->addChild(a);
             s->addChild(makeProbe("B", j, false, false).node, 1);
             // Both nodes now have z 1. A arrived first, but the change counts as a new arrival,
             // so it is drawn after B; had it kept its old place, B would be asked first.
             a->setLocalZOrder(1);
         },
         {"A", "B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> journal;
        Scene* s = runScene();
        c.build(s, journal);
        // No probe claims the touch, so nothing cuts the walk short and the report holds the
        // complete order.
        headless::touchBegan(0, {1, 1});
        EXPECT_EQ(names(events().lastReport().asked), c.asked);
        headless::touchEnded(0, {1, 1});
        Director::getInstance()->reset();
    }
}

// Three listeners from top to bottom: T, M, L.
TEST(TouchClaims, SwallowStopsLowerListenersAndClaimersGetLaterEvents) {
    struct Case {
        const char* what;
        // Index 0 is T, 1 is M and 2 is L, the same order in which they are asked.
        bool claim[3];
        bool swallow[3];
        Strings journal;
    };
    // A touch is stopped only where claim and swallow meet in one listener. Listeners that
    // declined the start hear nothing more, so a move or end entry in the journal shows who
    // claimed it.
    const Case cases[] = {
        {"an unclaimed touch goes all the way down", {false, false, false}, {true, true, true},
         {"T:began", "M:began", "L:began"}},
        {"a swallowing claim stops the listeners below", {true, false, true}, {true, false, false},
         {"T:began", "T:moved", "T:ended"}},
        {"a claim that does not swallow lets lower ones be asked; both claimers follow",
         {true, false, true}, {false, false, false},
         {"T:began", "M:began", "L:began", "T:moved", "L:moved", "T:ended", "L:ended"}},
        {"a lower swallow only stops what is below it", {false, true, true}, {false, true, false},
         {"T:began", "M:began", "M:moved", "M:ended"}},
        {"swallow without a claim does not stop anything", {false, false, true}, {true, true, false},
         {"T:began", "M:began", "L:began", "L:moved", "L:ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> journal;
        Scene* s = runScene();
        // Later siblings lie on top, so the lowest is added first and the indices run backwards.
        s->addChild(makeProbe("L", journal, c.claim[2], c.swallow[2]).node);
        s->addChild(makeProbe("M", journal, c.claim[1], c.swallow[1]).node);
        s->addChild(makeProbe("T", journal, c.claim[0], c.swallow[0]).node);
        headless::touchBegan(0, {1, 1});
        headless::touchMoved(0, {2, 2});
        headless::touchEnded(0, {2, 2});
        EXPECT_EQ(journal, c.journal);
        Director::getInstance()->reset();
    }
}

// Four nodes claim each touch without swallowing it, so the journal shows every listener that was
// asked. Being in the running scene matters; being visible does not.
TEST(TouchVisibility, OnlyListenersOfNodesRunningInTheRunningSceneAreAsked) {
    std::vector<std::string> journal;
    Scene* s = runScene();
    Node* detached = makeProbe("detached", journal, true, false).node;
    // No parent holds this node, so the test keeps a reference of its own until the release at the
    // end.
    detached->retain();
    Scene* other = Scene::create();  // never run
    other->addChild(makeProbe("other", journal, true, false).node);
    Node* hidden = makeProbe("hidden", journal, true, false).node;
    hidden->setVisible(false);
    s->addChild(hidden);
    Node* parked = makeProbe("parked", journal, true, false).node;
    s->addChild(parked);
    // Taken before the removal below, which gives up the parent's reference while the node is
    // still needed.
    parked->retain();
    parked->removeFromParentAndCleanup(false);  // paused, listener kept

    headless::tap({1, 1});
    EXPECT_EQ(journal, (Strings{"hidden:began", "hidden:ended"})) << "visibility is the listener's own business";

    journal.clear();
    s->addChild(parked);  // re-added: its listener resumes
    headless::tap({1, 1});
    // Adding parked back makes it the latest arrival, so it now lies above hidden and is asked
    // first. The ends follow the same order.
    EXPECT_EQ(journal, (Strings{"parked:began", "hidden:began", "parked:ended", "hidden:ended"}));

    journal.clear();
    // Removal with clean-up drops the listener for good, so unlike before, adding the node back
    // does not bring it to life again. The retained reference keeps the node itself valid.
    parked->removeFromParent();  // with clean-up: the listener is gone for good
    s->addChild(parked);
    headless::tap({1, 1});
    EXPECT_EQ(journal, (Strings{"hidden:began", "hidden:ended"}));
    parked->release();
    detached->release();
}

// The listeners to ask are settled when the touch starts, but each must still be registered when
// its turn comes. That is why removal takes effect at once while an addition waits.
TEST(TouchDispatchChanges, ListFixedAtBeganRemovedGetNothingAddedWaitForNextTouch) {
    std::vector<std::string> journal;
    Scene* s = runScene();
    Probe low = makeProbe("low", journal, true, false);
    s->addChild(low.node);
    Probe mid = makeProbe("mid", journal, true, false);
    s->addChild(mid.node);
    Probe top = makeProbe("top", journal, true, false);
    s->addChild(top.node);
    Node* late = nullptr;
    // top removes low's listener while asked, and adds a new listener on a new node.
    top.listener->onTouchBegan = [&](Touch*) {
        journal.push_back("top:began");
        // low is lowest and has not been asked yet, so it must not see even the start of this
        // touch.
        events().removeListener(low.listener);
        if (!late) {
            late = makeProbe("late", journal, true, false).node;
            // With z 5 the new node lies above all others. It would be asked first if the current
            // touch took new listeners in.
            s->addChild(late, 5);
        }
        return true;
    };
    // mid removes top's listener during the move: top gets no end.
    mid.listener->onTouchMoved = [&](Touch*) {
        journal.push_back("mid:moved");
        // top was served before mid and already has its move, so the first thing it misses is the
        // end.
        events().removeListener(top.listener);
    };
    headless::touchBegan(0, {1, 1});
    headless::touchMoved(0, {2, 2});
    headless::touchEnded(0, {2, 2});
    EXPECT_EQ(journal, (Strings{"top:began", "mid:began", "top:moved", "mid:moved", "mid:ended"}));

    journal.clear();
    headless::tap({1, 1});
    // low and top are gone, late comes first because of its z, and mid follows, since nobody
    // swallows.
    EXPECT_EQ(journal, (Strings{"late:began", "mid:began", "late:ended", "mid:ended"}));
}

// Comparing listener pointers alone would find this one again after it is added back. The touch
// belongs to the earlier registration, so the new one must not receive its end.
TEST(TouchDispatchChanges, ListenerRemovedAndAddedAgainDuringATouchWaitsForTheNextOne) {
    std::vector<std::string> journal;
    Scene* s = runScene();
    Probe p = makeProbe("p", journal, true, false);
    s->addChild(p.node);
    headless::touchBegan(0, {1, 1});
    events().removeListener(p.listener);
    events().addListenerWithSceneGraphPriority(p.listener, p.node);
    headless::touchEnded(0, {1, 1});
    EXPECT_EQ(journal, (Strings{"p:began"}));
}

// Claims are kept per touch id. Both probes swallow, but what they claim depends on the position,
// through the handlers replaced below.
TEST(TouchSeveral, EachTouchIsDispatchedOnItsOwn) {
    std::vector<std::string> journal;
    Scene* s = runScene();
    Probe a = makeProbe("A", journal, false, true);
    Probe b = makeProbe("B", journal, false, true);
    // A claims touches left of x = 100, B the others.
    a.listener->onTouchBegan = [&](Touch* t) {
        journal.push_back("A:began" + std::to_string(t->getId()));
        return t->getLocation().x < 100;
    };
    b.listener->onTouchBegan = [&](Touch* t) {
        journal.push_back("B:began" + std::to_string(t->getId()));
        return t->getLocation().x >= 100;
    };
    s->addChild(a.node);
    s->addChild(b.node);
    // B lies on top and is asked first. It declines x = 10, so A is asked and claims; for x = 200
    // B claims and swallows, and A is not asked at all.
    headless::touchBegan(1, {10, 10});
    headless::touchBegan(2, {200, 10});
    EXPECT_EQ(events().activeTouchCount(), 2u);
    headless::touchMoved(2, {210, 10});
    headless::touchEnded(1, {10, 10});
    headless::touchEnded(2, {210, 10});
    // Moves and ends are written by the probes' original handlers, hence without an id. The move
    // of touch 2 goes to B alone, and the two ends arrive in the order they were sent.
    EXPECT_EQ(journal, (Strings{"B:began1", "A:began1", "B:began2", "B:moved", "A:ended", "B:ended"}));
    EXPECT_EQ(events().activeTouchCount(), 0u);
}

// Removing a node from inside its handler may drop its last reference, so the dispatcher has to
// keep node and listener alive until the call returns, and then let them go.
TEST(TouchLifetime, NodeDestroyedInsideItsOwnHandlersLeavesNothingBehind) {
    std::vector<std::string> journal;
    Scene* s = runScene();
    Probe p = makeProbe("p", journal, true, true);
    Probe q = makeProbe("q", journal, true, false);
    s->addChild(q.node);
    s->addChild(p.node);
    headless::step();  // the nodes are owned by their parent alone from now on
    // Taken after the step, so references still held by the pool do not hide the release of p
    // further down.
    size_t live = Ref::liveCount();
    p.listener->onTouchBegan = [&](Touch*) {
        p.node->removeFromParent();  // dies when the handler returns
        return true;
    };
    // Not reached by the first touch, because p swallows it and q claims nothing.
    q.listener->onTouchMoved = [&](Touch*) { q.node->removeFromParent(); };
    headless::touchBegan(0, {1, 1});
    headless::touchMoved(0, {2, 2});
    headless::touchEnded(0, {2, 2});
    // p is gone and q is the one child left; the lower live count then shows that p was really
    // freed and not just detached.
    EXPECT_EQ(s->getChildrenCount(), 1u);
    EXPECT_LT(Ref::liveCount(), live);
    EXPECT_TRUE(journal.empty()) << "p swallowed the first touch, even while dying";
    // The next touch reaches q, which goes inside its move handler: no end for it.
    headless::touchBegan(0, {1, 1});
    headless::touchMoved(0, {2, 2});
    headless::touchEnded(0, {2, 2});
    // The start comes from the probe's original handler. The replaced move handler writes nothing,
    // and after the removal there is no listener left to receive the end.
    EXPECT_EQ(journal, (Strings{"q:began"}));
    EXPECT_EQ(s->getChildrenCount(), 0u);
}

// A touch in progress when the transition starts is cancelled, and new ones are dropped until it
// is over.
TEST(TouchTransitions, TouchesAreCancelledAndDroppedWhileAScenePushesIn) {
    std::vector<std::string> journal;
    Scene* first = runScene();
    first->addChild(makeProbe("old", journal, true, false).node);
    headless::touchBegan(0, {1, 1});
    Scene* next = Scene::create();
    next->addChild(makeProbe("new", journal, true, false).node);
    Director::getInstance()->replaceSceneSlideInFromRight(next, 1.0f);
    // The cancellation is expected once this step has run; the touch was begun in the old scene
    // and gets no end of its own.
    headless::step();
    EXPECT_EQ(journal, (Strings{"old:began", "old:cancelled"}));
    headless::tap({1, 1});
    EXPECT_EQ(journal.size(), 2u) << "dropped during the transition";
    // Advances by the full length of the slide, after which the new scene takes touches.
    headless::advance(1.0f);
    headless::tap({1, 1});
    EXPECT_EQ(journal.back(), "new:ended");
}

TEST(TouchDispatchChanges, LaterEventsSkipListenersRemovedOrPausedSinceBegan) {
    struct Case {
        const char* what;
        // Runs between the start and the move of the same touch.
        std::function<void(Probe&, Scene*)> during;
        Strings journal;
    };
    // Pausing and removal differ here. Detaching without clean-up keeps the registration, so
    // adding the node back resumes the touch; removing the listener ends the registration, and
    // adding it again makes a new one that this touch does not know.
    const Case cases[] = {
        {"removed and added again: neither the move nor the end",
         [](Probe& p, Scene*) {
             events().removeListener(p.listener);
             events().addListenerWithSceneGraphPriority(p.listener, p.node);
         },
         {"p:began"}},
        {"its node detached without clean-up: paused, nothing more",
         [](Probe& p, Scene*) { p.node->removeFromParentAndCleanup(false); }, {"p:began"}},
        {"its node detached and added back: the move and the end",
         [](Probe& p, Scene* s) {
             p.node->removeFromParentAndCleanup(false);
             s->addChild(p.node);
         },
         {"p:began", "p:moved", "p:ended"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> journal;
        Scene* s = runScene();
        Probe p = makeProbe("p", journal, true, false);
        // Some cases take the node from its parent, so this reference keeps it valid for the rest
        // of the case.
        RefPtr<Node> hold(p.node);
        s->addChild(p.node);
        headless::touchBegan(0, {1, 1});
        c.during(p, s);
        headless::touchMoved(0, {2, 2});
        headless::touchEnded(0, {2, 2});
        EXPECT_EQ(journal, c.journal);
        Director::getInstance()->reset();
    }
}

// Two touches with one id cannot be told apart, so the new start first closes the old one with a
// cancel. The listener thus sees a matching finish for every start: began, cancelled, began,
// ended.
TEST(TouchSeveral, ABeganForAnIdStillInFlightCancelsTheOldTouchFirst) {
    std::vector<std::string> journal;
    Scene* s = runScene();
    Probe p = makeProbe("p", journal, true, false);
    s->addChild(p.node);
    headless::touchBegan(0, {1, 1});
    headless::touchBegan(0, {3, 3});  // the end of the first one was lost
    headless::touchEnded(0, {3, 3});
    // The id was freed by the end above, so this second end must pass without reaching the
    // listener.
    headless::touchEnded(0, {3, 3});  // nothing is left in flight
    EXPECT_EQ(journal, (Strings{"p:began", "p:cancelled", "p:began", "p:ended"}));
}
