#pragma once
// Touch listeners with scene-graph priority, and named custom events.
//
// Touch rules (engine/README.md, "Touches"): listeners are asked in reverse drawing
// order over the running scene; every listener that claims a touch on began gets its
// later events; a swallowing claim stops the listeners below; the listener list of a
// touch is fixed at began. Listeners of nodes outside the running scene get nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "eng/Ref.h"

namespace eng {

class Node;
class Touch;

class TouchListener : public Ref {
public:
    static TouchListener* create();  // autoreleased
    std::function<bool(Touch*)> onTouchBegan;
    std::function<void(Touch*)> onTouchMoved;
    std::function<void(Touch*)> onTouchEnded;
    std::function<void(Touch*)> onTouchCancelled;
    void setSwallowTouches(bool on) { swallow_ = on; }
    bool isSwallowTouches() const { return swallow_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    Node* getNode() const { return node_; }

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    bool enabled_ = true;
    bool removed_ = false;
    Node* node_ = nullptr;
};

// What the last dispatched began event did, for tests.
struct TouchReport {
    std::vector<Node*> asked, claimed, swallowed;
};

class EventDispatcher {
public:
    ~EventDispatcher();

    // The listener is retained until its node is cleaned up or destroyed.
    void addListenerWithSceneGraphPriority(TouchListener* listener, Node* node);
    void removeListener(TouchListener* listener);
    void removeListenersForNode(Node* node);
    std::vector<TouchListener*> listenersForNode(const Node* node) const;

    // Input from the backend, between frames. Locations in design points.
    void touchBegan(int id, float x, float y);
    void touchMoved(int id, float x, float y);
    void touchEnded(int id, float x, float y);
    void touchCancelled(int id, float x, float y);
    void cancelAllTouches();
    // Dropped while a scene transition runs.
    void setTouchesEnabled(bool on) { touchesEnabled_ = on; }
    const TouchReport& lastReport() const { return report_; }

    // Custom events. A listener bound to a node is held while the node is not running
    // and removed with it; a fixed listener (node = null) lives until removed by id.
    using CustomFn = std::function<void(const std::string& name, void* data)>;
    uint64_t addCustomListener(const std::string& name, CustomFn fn, Node* boundTo = nullptr);
    void removeCustomListener(uint64_t id);
    void dispatchCustomEvent(const std::string& name, void* data = nullptr);

    void clear();

private:
    struct Active;
    struct Custom {
        uint64_t id;
        std::string name;
        CustomFn fn;
        Node* node;
        bool removed;
    };
    void collectInPriorityOrder(std::vector<TouchListener*>& out) const;
    std::vector<TouchListener*> listeners_;
    std::vector<Active*> active_;
    std::vector<Custom> custom_;
    uint64_t nextCustomId_ = 1;
    bool touchesEnabled_ = true;
    TouchReport report_;
};

} // namespace eng
