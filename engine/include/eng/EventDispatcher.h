#pragma once
// Touch listeners with scene-graph priority, and named custom events.
//
// Touch rules (engine/doc/touch.md):
// - Listeners are asked in reverse drawing order over the running scene: higher global
//   z first, then the node drawn last first (children of negative z are drawn before
//   their parent, the others after it, in (z, arrival) order).
// - Every listener that claims a touch on began gets its later events, in that order; a
//   swallowing claim stops the listeners below; an unclaimed touch goes on down.
// - The list of a touch is fixed at began: a listener removed meanwhile gets nothing
//   more, one added meanwhile waits for the next touch.
// - Listeners of nodes outside the running scene (or not running) get nothing.
// - Each touch id is dispatched on its own; touches are dropped while switched off
//   (a scene transition).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eng/Ref.h"

namespace eng {

class Node;
class Touch;

class TouchListener : public Ref {
public:
    static TouchListener* create();  // autoreleased
    // A listener whose four handlers call the target's onTouchBegan/Moved/Ended/Cancelled
    // (autoreleased). The target must outlive the listener's registration, as a node does.
    template <class T>
    static TouchListener* forwardingTo(T* target) {
        TouchListener* l = create();
        l->onTouchBegan = [target](Touch* t) { return target->onTouchBegan(t); };
        l->onTouchMoved = [target](Touch* t) { target->onTouchMoved(t); };
        l->onTouchEnded = [target](Touch* t) { target->onTouchEnded(t); };
        l->onTouchCancelled = [target](Touch* t) { target->onTouchCancelled(t); };
        return l;
    }
    std::function<bool(Touch*)> onTouchBegan;
    std::function<void(Touch*)> onTouchMoved;
    std::function<void(Touch*)> onTouchEnded;
    std::function<void(Touch*)> onTouchCancelled;
    void setSwallowTouches(bool on) { swallow_ = on; }
    bool isSwallowTouches() const { return swallow_; }
    // A disabled listener is not asked and gets no further events.
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    // Null once the listener has been removed.
    Node* getNode() const { return node_; }

private:
    friend class EventDispatcher;
    bool swallow_ = false;
    bool enabled_ = true;
    Node* node_ = nullptr;
    // Renewed on every registration, so a listener removed and added again during a
    // touch does not pick up that touch's later events.
    uint64_t serial_ = 0;
};

// What the last dispatched began event did, for tests. The pointers are only for
// comparison: a node may have died since.
struct TouchReport {
    std::vector<const Node*> asked, claimed, swallowed;
};

class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();

    // The listener is retained until it is removed, or its node is cleaned up or destroyed.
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
    size_t activeTouchCount() const { return active_.size(); }
    // Switched off while a scene transition runs: new touches are dropped.
    void setTouchesEnabled(bool on) { touchesEnabled_ = on; }
    bool areTouchesEnabled() const { return touchesEnabled_; }
    const TouchReport& lastReport() const { return report_; }

    // Custom events. A listener bound to a node is held while the node is not running
    // and removed with it; a fixed listener (node = null) lives until removed by id.
    // Listeners added by a handler wait for the next event.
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
    void finishTouch(int id, float x, float y, bool cancelled);
    std::shared_ptr<Active> findActive(int id) const;

    std::vector<TouchListener*> listeners_;  // retained, registration order
    std::vector<std::shared_ptr<Active>> active_;
    std::vector<Custom> custom_;
    uint64_t nextCustomId_ = 1;
    uint64_t nextSerial_ = 1;
    int customDepth_ = 0;
    bool touchesEnabled_ = true;
    TouchReport report_;
};

} // namespace eng
