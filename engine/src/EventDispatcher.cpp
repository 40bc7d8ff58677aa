/*
 * Routes touches to listeners bound to nodes, and named custom events to callbacks. touchBegan
 * asks listeners from the topmost drawn node down; those that claim the touch are kept in an
 * Active entry, and its later moves and its end go only to them. Each registration gets a new
 * serial, and removal sets it to 0, so a claim from an earlier registration receives nothing more.
 * Handlers may change the lists while they run, so the loops work on copies or on entries that are
 * marked first and erased later.
 */
#include "eng/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Node.h"
#include "eng/Scene.h"
#include "eng/Touch.h"

namespace eng {

namespace {
struct Claim {
    TouchListener* listener;  // retained by the touch
    uint64_t serial;          // the registration that claimed
};
} // namespace

// One touch in flight: the listeners that claimed it at began, in priority order.
// Shared, so that a handler that ends or cancels the touch it is being called for
// does not pull the list from under the loop that called it.
struct EventDispatcher::Active {
    // Holds the reference that came with creating the touch; the destructor gives it up together
    // with the claims' references.
    Touch* touch;
    std::vector<Claim> claims;
    ~Active() {
        for (auto& c : claims) c.listener->release();
        touch->release();
    }
};

TouchListener* TouchListener::create() {
    auto* l = new TouchListener;
    l->autorelease();
    return l;
}

EventDispatcher::EventDispatcher() = default;
EventDispatcher::~EventDispatcher() { clear(); }

void EventDispatcher::addListenerWithSceneGraphPriority(TouchListener* listener, Node* node) {
    if (!listener || !node) return;
    // A listener serves one node at a time and must be removed before it can be added to another.
    if (listener->node_) {
        log("EventDispatcher: listener is already registered");
        return;
    }
    listener->retain();
    listener->node_ = node;
    listener->serial_ = nextSerial_++;
    listeners_.push_back(listener);
}

void EventDispatcher::removeListener(TouchListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    // Taken off the list and reset before the release, which may destroy the listener.
    listeners_.erase(it);
    listener->node_ = nullptr;
    listener->serial_ = 0;
    listener->release();
}

void EventDispatcher::removeListenersForNode(Node* node) {
    // Gathered first, because removeListener erases from the list being walked.
    std::vector<TouchListener*> gone;
    for (auto* l : listeners_)
        if (l->node_ == node) gone.push_back(l);
    for (auto* l : gone) removeListener(l);
    for (auto& c : custom_)
        if (c.node == node) c.removed = true;
}

std::vector<TouchListener*> EventDispatcher::listenersForNode(const Node* node) const {
    std::vector<TouchListener*> out;
    for (auto* l : listeners_)
        if (l->node_ == node) out.push_back(l);
    return out;
}

namespace {
// Drawing order: children of negative z, the node, then the other children.
void drawOrder(Node* n, std::vector<Node*>& out) {
    const auto& kids = n->getChildren();
    size_t i = 0;
    // This relies on the children being sorted by local z: the loop stops at the first one that is
    // not negative.
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) drawOrder(kids[i], out);
    out.push_back(n);
    for (; i < kids.size(); ++i) drawOrder(kids[i], out);
}
} // namespace

void EventDispatcher::collectInPriorityOrder(std::vector<TouchListener*>& out) const {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || listeners_.empty()) return;
    std::unordered_map<const Node*, std::vector<TouchListener*>> byNode;
    for (auto* l : listeners_)
        if (l->enabled_) byNode[l->node_].push_back(l);
    std::vector<Node*> order;
    drawOrder(scene, order);
    // The stable sort keeps tree order among equal global z. If the tree gives A(0), B(1), C(0),
    // they are drawn A, C, B and asked B, C, A.
    std::stable_sort(order.begin(), order.end(),
                     [](Node* a, Node* b) { return a->getGlobalZOrder() < b->getGlobalZOrder(); });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!(*it)->isRunning()) continue;
        auto found = byNode.find(*it);
        if (found == byNode.end()) continue;
        // Listeners on the same node are asked in the order they were registered.
        out.insert(out.end(), found->second.begin(), found->second.end());
    }
}

std::shared_ptr<EventDispatcher::Active> EventDispatcher::findActive(int id) const {
    for (const auto& a : active_)
        if (a->touch->getId() == id) return a;
    return nullptr;
}

void EventDispatcher::touchBegan(int id, float x, float y) {
    if (!touchesEnabled_) return;
    // A began for an id still in flight means its end was lost: close the old one.
    if (auto stale = findActive(id)) {
        Vec2 p = stale->touch->getLocation();
        finishTouch(id, p.x, p.y, true);
    }
    // The report describes the latest began only: which nodes were asked, which claimed and which
    // swallowed.
    report_ = {};
    std::vector<TouchListener*> order;
    collectInPriorityOrder(order);
    std::vector<Claim> candidates;
    candidates.reserve(order.size());
    // Hold every candidate: a began handler may remove other listeners or nodes.
    for (auto* l : order) {
        l->retain();
        candidates.push_back({l, l->serial_});
    }
    auto active = std::make_shared<Active>();
    active->touch = new Touch(id, Vec2(x, y));
    for (auto& c : candidates) {
        TouchListener* l = c.listener;
        // Checked again at each turn, since an earlier handler may have removed, re-registered or
        // disabled this listener.
        if (l->serial_ != c.serial || !l->enabled_ || !l->onTouchBegan) continue;
        Node* node = l->node_;
        RefPtr<Node> guard(node);
        report_.asked.push_back(node);
        auto began = l->onTouchBegan;  // the handler may replace itself
        if (!began(active->touch)) continue;
        report_.claimed.push_back(node);
        // This second reference belongs to the claim and is released by Active; the candidate's
        // own is released after the loop.
        l->retain();
        active->claims.push_back(c);
        // Swallowing takes effect only after a claim; a listener that declines lets the touch go
        // on to the next.
        if (l->swallow_) {
            report_.swallowed.push_back(node);
            break;
        }
    }
    for (auto& c : candidates) c.listener->release();
    // A touch nobody claimed is not stored, so later moves and its end find no entry and do
    // nothing.
    if (!active->claims.empty()) active_.push_back(std::move(active));
}

namespace {
enum class Phase { Moved, Ended, Cancelled };

// Expects claims already filtered by serial. Node and enabled state are read afresh for each one,
// because an earlier handler in this loop may have changed them.
void deliver(const std::vector<Claim>& claims, Touch* t, Phase phase) {
    for (const auto& c : claims) {
        TouchListener* l = c.listener;
        // Removed (or removed and added again) since began, switched off, or paused.
        if (l->getNode() == nullptr || !l->isEnabled()) continue;
        Node* node = l->getNode();
        if (!node->isRunning()) continue;
        RefPtr<Node> guard(node);
        // The handler is copied before the call, so it may replace itself while running.
        std::function<void(Touch*)> fn;
        switch (phase) {
            case Phase::Moved: fn = l->onTouchMoved; break;
            case Phase::Ended: fn = l->onTouchEnded; break;
            case Phase::Cancelled: fn = l->onTouchCancelled; break;
        }
        if (fn) fn(t);
    }
}
} // namespace

void EventDispatcher::touchMoved(int id, float x, float y) {
    auto a = findActive(id);
    if (!a) return;
    a->touch->moveTo(Vec2(x, y));
    std::vector<Claim> live;
    // A listener claimed under serial 4 and then added again under serial 9 no longer matches, so
    // it gets no moves for a touch it did not claim anew.
    for (const auto& c : a->claims)
        if (c.listener->serial_ == c.serial) live.push_back(c);
    deliver(live, a->touch, Phase::Moved);
}

void EventDispatcher::touchEnded(int id, float x, float y) { finishTouch(id, x, y, false); }
void EventDispatcher::touchCancelled(int id, float x, float y) { finishTouch(id, x, y, true); }

void EventDispatcher::finishTouch(int id, float x, float y, bool cancelled) {
    auto it = std::find_if(active_.begin(), active_.end(), [id](const auto& a) { return a->touch->getId() == id; });
    if (it == active_.end()) return;
    std::shared_ptr<Active> a = *it;  // keeps the claims alive while they are called
    // Erased before the handlers run, so a nested end or cancel for the same id finds nothing and
    // the touch finishes once.
    active_.erase(it);
    a->touch->moveTo(Vec2(x, y));
    std::vector<Claim> live;
    for (const auto& c : a->claims)
        if (c.listener->serial_ == c.serial) live.push_back(c);
    deliver(live, a->touch, cancelled ? Phase::Cancelled : Phase::Ended);
}

void EventDispatcher::cancelAllTouches() {
    // Starts from the front each time, because cancel handlers may themselves finish other
    // touches.
    while (!active_.empty()) {
        Vec2 p = active_.front()->touch->getLocation();
        finishTouch(active_.front()->touch->getId(), p.x, p.y, true);
    }
}

uint64_t EventDispatcher::addCustomListener(const std::string& name, CustomFn fn, Node* boundTo) {
    uint64_t id = nextCustomId_++;
    custom_.push_back({id, name, std::move(fn), boundTo, false});
    return id;
}

void EventDispatcher::removeCustomListener(uint64_t id) {
    // Only marked, as a dispatch may be walking the list; the entry goes when the next outermost
    // dispatch ends.
    for (auto& c : custom_)
        if (c.id == id) c.removed = true;
}

void EventDispatcher::dispatchCustomEvent(const std::string& name, void* data) {
    // Listeners added by a handler wait for the next event. Entries are only marked
    // while any dispatch runs, and compacted by the outermost one.
    ++customDepth_;
    size_t n = custom_.size();
    // The first bound leaves out listeners added meanwhile; the second covers a handler that calls
    // clear and shrinks the list.
    for (size_t i = 0; i < n && i < custom_.size(); ++i) {
        if (custom_[i].removed || custom_[i].name != name) continue;
        Node* node = custom_[i].node;
        // A bound listener is skipped while its node is not running; one without a node gets the
        // event regardless.
        if (node && !node->isRunning()) continue;
        RefPtr<Node> guard(node);
        // Copied because a handler that adds a listener can reallocate custom_ and move the stored
        // function.
        CustomFn fn = custom_[i].fn;
        fn(name, data);
    }
    // Nested dispatches leave the entries in place, so the indices of the outer loops stay valid.
    if (--customDepth_ == 0)
        custom_.erase(std::remove_if(custom_.begin(), custom_.end(), [](const Custom& c) { return c.removed; }),
                      custom_.end());
}

void EventDispatcher::clear() {
    // Touches in flight are dropped here without a cancelled call; Director::reset has already
    // cancelled them through shutdownScenes.
    active_.clear();
    while (!listeners_.empty()) removeListener(listeners_.back());
    custom_.clear();
    touchesEnabled_ = true;
}

} // namespace eng
