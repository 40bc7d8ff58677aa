#include "eng/EventDispatcher.h"

#include <algorithm>

#include "eng/Director.h"
#include "eng/Node.h"
#include "eng/Scene.h"
#include "eng/Touch.h"

namespace eng {

// One touch in flight: the listeners that claimed it at began, in priority order.
struct EventDispatcher::Active {
    Touch* touch;
    std::vector<TouchListener*> claimed;  // retained
};

TouchListener* TouchListener::create() {
    auto* l = new TouchListener;
    l->autorelease();
    return l;
}

EventDispatcher::~EventDispatcher() { clear(); }

void EventDispatcher::addListenerWithSceneGraphPriority(TouchListener* listener, Node* node) {
    if (!listener || !node) return;
    listener->retain();
    listener->node_ = node;
    listener->removed_ = false;
    listeners_.push_back(listener);
}

void EventDispatcher::removeListener(TouchListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    listeners_.erase(it);
    listener->removed_ = true;
    listener->node_ = nullptr;
    listener->release();
}

void EventDispatcher::removeListenersForNode(Node* node) {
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
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) drawOrder(kids[i], out);
    out.push_back(n);
    for (; i < kids.size(); ++i) drawOrder(kids[i], out);
}
} // namespace

void EventDispatcher::collectInPriorityOrder(std::vector<TouchListener*>& out) const {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene || listeners_.empty()) return;
    std::vector<Node*> order;
    drawOrder(scene, order);
    std::stable_sort(order.begin(), order.end(),
                     [](Node* a, Node* b) { return a->getGlobalZOrder() < b->getGlobalZOrder(); });
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        for (auto* l : listeners_)
            if (l->node_ == *it && l->enabled_) out.push_back(l);
}

void EventDispatcher::touchBegan(int id, float x, float y) {
    if (!touchesEnabled_) return;
    report_ = {};
    std::vector<TouchListener*> order;
    collectInPriorityOrder(order);
    auto* active = new Active{new Touch(id, Vec2(x, y)), {}};
    // Hold every candidate: a began handler may remove other listeners or nodes.
    for (auto* l : order) l->retain();
    for (auto* l : order) {
        if (l->removed_ || !l->onTouchBegan) continue;
        RefPtr<Node> guard(l->node_);
        report_.asked.push_back(l->node_);
        if (!l->onTouchBegan(active->touch)) continue;
        report_.claimed.push_back(l->node_);
        l->retain();
        active->claimed.push_back(l);
        if (l->swallow_) {
            report_.swallowed.push_back(l->node_);
            break;
        }
    }
    for (auto* l : order) l->release();
    if (active->claimed.empty()) {
        active->touch->release();
        delete active;
        return;
    }
    active_.push_back(active);
}

namespace {
enum class Phase { Moved, Ended, Cancelled };
}

static void deliver(std::vector<TouchListener*>& claimed, Touch* t, Phase phase) {
    for (auto* l : claimed) {
        if (l->isEnabled() == false) continue;
        Node* node = l->getNode();
        if (!node) continue;  // removed since began
        RefPtr<Node> guard(node);
        switch (phase) {
            case Phase::Moved: if (l->onTouchMoved) l->onTouchMoved(t); break;
            case Phase::Ended: if (l->onTouchEnded) l->onTouchEnded(t); break;
            case Phase::Cancelled: if (l->onTouchCancelled) l->onTouchCancelled(t); break;
        }
    }
}

void EventDispatcher::touchMoved(int id, float x, float y) {
    for (auto* a : std::vector<Active*>(active_)) {
        if (a->touch->getId() != id) continue;
        a->touch->moveTo(Vec2(x, y));
        deliver(a->claimed, a->touch, Phase::Moved);
        return;
    }
}

void EventDispatcher::touchEnded(int id, float x, float y) {
    for (size_t i = 0; i < active_.size(); ++i) {
        Active* a = active_[i];
        if (a->touch->getId() != id) continue;
        active_.erase(active_.begin() + static_cast<long>(i));
        a->touch->moveTo(Vec2(x, y));
        deliver(a->claimed, a->touch, Phase::Ended);
        for (auto* l : a->claimed) l->release();
        a->touch->release();
        delete a;
        return;
    }
}

void EventDispatcher::touchCancelled(int id, float x, float y) {
    for (size_t i = 0; i < active_.size(); ++i) {
        Active* a = active_[i];
        if (a->touch->getId() != id) continue;
        active_.erase(active_.begin() + static_cast<long>(i));
        a->touch->moveTo(Vec2(x, y));
        deliver(a->claimed, a->touch, Phase::Cancelled);
        for (auto* l : a->claimed) l->release();
        a->touch->release();
        delete a;
        return;
    }
}

void EventDispatcher::cancelAllTouches() {
    while (!active_.empty()) {
        Vec2 p = active_.front()->touch->getLocation();
        touchCancelled(active_.front()->touch->getId(), p.x, p.y);
    }
}

uint64_t EventDispatcher::addCustomListener(const std::string& name, CustomFn fn, Node* boundTo) {
    uint64_t id = nextCustomId_++;
    custom_.push_back({id, name, std::move(fn), boundTo, false});
    return id;
}

void EventDispatcher::removeCustomListener(uint64_t id) {
    for (auto& c : custom_)
        if (c.id == id) c.removed = true;
}

void EventDispatcher::dispatchCustomEvent(const std::string& name, void* data) {
    // Listeners added by a handler wait for the next event.
    size_t n = custom_.size();
    for (size_t i = 0; i < n; ++i) {
        if (custom_[i].removed || custom_[i].name != name) continue;
        Node* node = custom_[i].node;
        if (node && !node->isRunning()) continue;
        RefPtr<Node> guard(node);
        CustomFn fn = custom_[i].fn;
        fn(name, data);
    }
    custom_.erase(std::remove_if(custom_.begin(), custom_.end(), [](const Custom& c) { return c.removed; }),
                  custom_.end());
}

void EventDispatcher::clear() {
    for (auto* a : active_) {
        for (auto* l : a->claimed) l->release();
        a->touch->release();
        delete a;
    }
    active_.clear();
    while (!listeners_.empty()) removeListener(listeners_.back());
    custom_.clear();
    touchesEnabled_ = true;
}

} // namespace eng
