// Named events: node-bound listeners follow their node; the foreground event follows its callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eng/Application.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Node.h"
#include "eng/Scene.h"

using namespace eng;

namespace {
EventDispatcher* events() { return Director::getInstance()->getEventDispatcher(); }

// The frame stepped after runWithScene gives callers a scene that has already been through one
// frame, so a node added to it later joins a running scene.
Scene* runScene() {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    headless::step();
    return s;
}
} // namespace

TEST(CustomEvents, NodeBoundListenerIsHeldWhileTheNodeIsNotRunning) {
    Scene* s = runScene();
    int calls = 0;
    // The test keeps its own reference, so the node outlives the removals below even while no
    // parent holds it.
    RefPtr<Node> n(Node::create());
    events()->addCustomListener("ping", [&](const std::string&, void*) { ++calls; }, n.get());

    // The rows build on each other: one node and one counter pass through all of them, so
    // expectCalls is a running total and the order of rows matters. The lambdas capture nothing,
    // which lets them convert to plain function pointers.
    const struct {
        const char* step;
        void (*act)(Scene*, Node*);
        int expectCalls;
    } steps[] = {
        {"not yet in the scene", [](Scene*, Node*) {}, 0},
        {"added to the running scene", [](Scene* sc, Node* node) { sc->addChild(node); }, 1},
        {"removed without cleanup", [](Scene*, Node* node) { node->removeFromParentAndCleanup(false); }, 1},
        {"back in the scene", [](Scene* sc, Node* node) { sc->addChild(node); }, 2},
        {"removed with cleanup", [](Scene*, Node* node) { node->removeFromParent(); }, 2},
        {"added again: the listener is gone", [](Scene* sc, Node* node) { sc->addChild(node); }, 2},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.step);
        st.act(s, n.get());
        // One dispatch per row adds at most one call. The total going from 1 to 2 in the fourth
        // row shows that removal without cleanup only silenced the listener. It stays at 2 in the
        // last row, although the node runs again, because cleanup dropped the listener.
        events()->dispatchCustomEvent("ping");
        EXPECT_EQ(calls, st.expectCalls);
    }
}

TEST(CustomEvents, DestroyedNodeTakesItsListenerAlong) {
    runScene();
    int calls = 0;
    // Made with new, so the test holds the only reference and release() destroys the node at once,
    // with no frame needed in between. Binding a listener must therefore not keep its node alive.
    Node* n = new Node;
    events()->addCustomListener("ping", [&](const std::string&, void*) { ++calls; }, n);
    n->release();
    events()->dispatchCustomEvent("ping");
    EXPECT_EQ(calls, 0);
}

TEST(CustomEvents, FixedListenersByNameUntilRemoved) {
    std::vector<std::string> got;
    int value = 7;
    // No node is passed, so this listener does not depend on a scene. The data pointer arrives
    // untyped, and the handler has to know that "a" carries an int.
    uint64_t a = events()->addCustomListener("a", [&](const std::string& name, void* data) {
        got.push_back(name + std::to_string(*static_cast<int*>(data)));
    });
    events()->addCustomListener("b", [&](const std::string& name, void*) { got.push_back(name); });
    events()->dispatchCustomEvent("a", &value);
    events()->dispatchCustomEvent("b");
    events()->dispatchCustomEvent("c");
    events()->removeCustomListener(a);
    events()->dispatchCustomEvent("a", &value);
    // The first "a" gives "a7" and "b" gives "b". Nobody listens to "c", and the second "a" comes
    // after its listener was removed by id.
    EXPECT_EQ(got, (std::vector<std::string>{"a7", "b"}));
}

TEST(CustomEvents, ChangesMadeByAHandlerApplyFromTheNextEvent) {
    std::vector<std::string> got;
    uint64_t self = 0;
    // The id is known only once addCustomListener returns. Capturing self by reference lets the
    // handler read the assigned value when it runs later.
    self = events()->addCustomListener("e", [&](const std::string&, void*) {
        got.push_back("first");
        events()->removeCustomListener(self);
        events()->addCustomListener("e", [&](const std::string&, void*) { got.push_back("added"); });
    });
    events()->addCustomListener("e", [&](const std::string&, void*) { got.push_back("second"); });
    events()->dispatchCustomEvent("e");
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
    got.clear();
    events()->dispatchCustomEvent("e");
    // The listener added during the first event was not called for that event, and it now runs
    // after "second" because it was registered later.
    EXPECT_EQ(got, (std::vector<std::string>{"second", "added"}));
}

namespace {
// The log is borrowed, so it must outlive the app; the test declares its vector first for that
// reason.
struct LifecycleApp : Application {
    std::vector<std::string>* log;
    explicit LifecycleApp(std::vector<std::string>* l) : log(l) {}
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override { log->push_back("background"); }
    void applicationWillEnterForeground() override { log->push_back("foreground callback"); }
};
} // namespace

TEST(CustomEvents, ForegroundEventFollowsTheForegroundCallback) {
    std::vector<std::string> got;
    LifecycleApp app(&got);
    events()->addCustomListener("app_come_to_foreground",
                                [&](const std::string&, void*) { got.push_back("app_come_to_foreground"); });
    app.enterBackground();
    app.enterForeground();
    EXPECT_EQ(got, (std::vector<std::string>{"background", "foreground callback", "app_come_to_foreground"}));
}
