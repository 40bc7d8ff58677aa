/*
 * Keeps the tree of nodes and carries transforms, appearance, lifecycle and drawing through it. A
 * parent holds one reference to each child and keeps the children sorted by z, then by arrival,
 * which is also their drawing order. Entering the stage sets running_ and resumes the node's
 * actions and callbacks; leaving pauses them, and only cleanup or destruction removes them. Hooks
 * may change the tree while it is being walked, so lifecycle walks use held copies and removal
 * looks again after the hooks.
 */
#include "eng/Node.h"

#include <algorithm>
#include <map>
#include <typeindex>

#include "eng/Action.h"
#include "eng/ActionManager.h"
#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"
#include "eng/Scheduler.h"

namespace eng {
namespace {
uint64_t g_arrival = 0;
Scheduler& sched() { return *Director::getInstance()->getScheduler(); }
ActionManager& actions() { return *Director::getInstance()->getActionManager(); }

// Remaining forced init failures by type. The map is made on first use, is not destroyed at exit,
// and is emptied by the director's reset hook.
std::map<std::type_index, int>& initFailures() {
    static auto* m = [] {
        auto* failures = new std::map<std::type_index, int>;
        Director::addResetHook([failures] { failures->clear(); });
        return failures;
    }();
    return *m;
}

// A child's hook may remove (and so free) a sibling: walk a held copy, and skip a child
// that is no longer this node's by its turn.
template <class Fn>
void forEachChild(Node* parent, Fn fn) {
    // The references keep removed children alive until the walk ends, so reading their parent is
    // valid. Children added meanwhile are not in the copy.
    std::vector<RefPtr<Node>> held(parent->getChildren().begin(), parent->getChildren().end());
    for (const RefPtr<Node>& c : held)
        if (c->getParent() == parent) fn(c.get());
}
} // namespace

bool Node::init() {
    auto& failures = initFailures();
    // typeid of the object gives its most derived type, so a failure asked for a subclass is met
    // when that subclass's init reaches this one.
    auto it = failures.find(std::type_index(typeid(*this)));
    if (it == failures.end()) return true;
    // With a count of 2, the first init leaves 1, the second erases the entry, and the third
    // succeeds.
    if (--it->second <= 0) failures.erase(it);
    log("Node: init of %s fails, as a test asked", typeid(*this).name());
    return false;
}

void Node::failInitOf(const std::type_info& type, int count) {
    // Repeated requests for a type add up; a count of zero or less changes nothing.
    if (count > 0) initFailures()[std::type_index(type)] += count;
}

Node* Node::create() {
    auto* n = new Node;
    if (!n->init()) { delete n; return nullptr; }
    n->autorelease();
    return n;
}

Node::Node() = default;

Node::~Node() {
    // Children outlive nothing: they are released (not cleaned up twice).
    for (Node* c : children_) {
        c->parent_ = nullptr;
        c->release();
    }
    children_.clear();
    if (userObject_) userObject_->release();
    // The managers know this node by its address, so whatever they still hold for it must go
    // before the memory does.
    Director* d = Director::getInstance();
    d->getActionManager()->removeAllActionsFromTarget(this);
    d->getScheduler()->unscheduleAllForTarget(this);
    d->getEventDispatcher()->removeListenersForNode(this);
}

// ---- children ---------------------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child ? child->localZ_ : 0, child ? child->tag_ : kInvalidTag); }
void Node::addChild(Node* child, int localZ) { addChild(child, localZ, child ? child->tag_ : kInvalidTag); }

void Node::addChild(Node* child, int localZ, int tag) {
    if (!child) { log("Node::addChild: null child"); return; }
    if (child->parent_) { log("Node::addChild: child already has a parent"); return; }
    // Upward walks such as isVisibleInTree() follow parents until null and would never end in a
    // cycle.
    if (child == this || child->isAncestorOf(this)) { log("Node::addChild: would make a cycle"); return; }
    // The parent's reference, given back by detachChild() or the parent's destructor.
    child->retain();
    child->tag_ = tag;
    child->parent_ = this;
    insertChild(child, localZ);
    // Under a parent that is not running, the child waits for the parent's own onEnter. The tree
    // is already linked here, so the hooks see their parent and may even remove the child.
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

// Puts a child into its sorted place: with children of z 0, 0 and 1, a new one of z 0 goes to
// index 2.
void Node::insertChild(Node* child, int z) {
    child->localZ_ = z;
    child->arrival_ = ++g_arrival;
    // Sorted by (z, arrival): a new arrival goes after every child of the same z.
    auto pos = std::upper_bound(children_.begin(), children_.end(), z,
                                [](int zz, const Node* n) { return zz < n->localZ_; });
    children_.insert(pos, child);
}

void Node::sortChild(Node* child, int oldZ) {
    // Found among the children of its old z, where it still stands.
    const int z = child->localZ_;
    // The caller has already stored the new z, which may leave the list out of order. The old
    // value is put back just for the binary search, which needs a sorted list.
    child->localZ_ = oldZ;
    auto [lo, hi] = std::equal_range(children_.begin(), children_.end(), child,
                                     [](const Node* a, const Node* b) { return a->localZ_ < b->localZ_; });
    child->localZ_ = z;
    auto it = std::find(lo, hi, child);
    if (it == hi) return;
    // As taking it out and inserting it again (after every other child of its z), but the
    // children between its old and new places shift by one instead of the whole list.
    child->arrival_ = ++g_arrival;
    auto byZ = [](int zz, const Node* n) { return zz < n->localZ_; };
    auto next = it + 1;
    // Moving up, or staying at a z that later siblings share. For A0 B1 C2 with A set to 1, the
    // search from B stops at C and the rotation gives B A C.
    if (next != children_.end() && !((*next)->localZ_ > z)) {
        auto pos = std::upper_bound(next, children_.end(), z, byZ);
        std::rotate(it, next, pos);
    } else {
        // Moving down, or already in place, when the rotation changes nothing. For A0 B1 C2 with C
        // set to 0, the place found is just after A, giving A C B.
        auto pos = std::upper_bound(children_.begin(), it, z, byZ);
        std::rotate(pos, it, next);
    }
}

void Node::setLocalZOrder(int z) {
    if (z == localZ_) return;
    const int oldZ = localZ_;
    localZ_ = z;
    if (parent_) parent_->sortChild(this, oldZ);
}

Node* Node::getChildByTag(int tag) const {
    // Untagged children carry this value, so a search for it would return an arbitrary one of
    // them.
    if (tag == kInvalidTag) return nullptr;
    for (Node* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

bool Node::isAncestorOf(const Node* n) const {
    for (const Node* p = n ? n->parent_ : nullptr; p; p = p->parent_)
        if (p == this) return true;
    return false;
}

// Runs the exit hooks, then the optional cleanup, and only then unlinks the child, so its hooks
// still see their parent. Without cleanup, its actions and callbacks stay paused and resume when
// it enters again.
void Node::detachChild(size_t index, bool cleanupChild) {
    Node* child = children_[index];
    RefPtr<Node> hold(child);  // exit and clean-up run before the last release
    // The child's own state: during the parent's enter or exit walk the two differ.
    if (child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanupChild) child->cleanup();
    // The child may have been moved or re-parented by its exit hook: look where it was
    // first, so that clearing a node of many children stays linear, else find it again.
    auto it = index < children_.size() && children_[index] == child
                  ? children_.begin() + static_cast<std::ptrdiff_t>(index)
                  : std::find(children_.begin(), children_.end(), child);
    // Nothing is left to do if a hook has already removed the child; releasing it again would drop
    // a reference this node no longer owns.
    if (it != children_.end()) {
        children_.erase(it);
        child->parent_ = nullptr;
        child->release();
    }
}

void Node::removeChild(Node* child, bool cleanupChild) {
    if (!child) return;
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    detachChild(static_cast<size_t>(it - children_.begin()), cleanupChild);
}

void Node::removeChildByTag(int tag, bool cleanupChild) {
    Node* c = getChildByTag(tag);
    if (c) removeChild(c, cleanupChild);
}

void Node::removeFromParentAndCleanup(bool cleanupChild) {
    if (parent_) parent_->removeChild(this, cleanupChild);
}

// Goes from the back, so erasing normally shifts no other child. Children that hooks add during
// the loop are removed too.
void Node::removeAllChildrenWithCleanup(bool cleanupChild) {
    while (!children_.empty()) detachChild(children_.size() - 1, cleanupChild);
}

// Searches depth first, this node before its children. An id of 0 finds nothing.
Node* Node::findById(int id) {
    if (id == 0) return nullptr;
    if (id_ == id) return this;
    for (Node* c : children_)
        if (Node* f = c->findById(id)) return f;
    return nullptr;
}

// ---- geometry ------------------------------------------------------------------------------

AffineTransform Node::getNodeToParentTransform() const {
    Vec2 ap = getAnchorPointInPoints();
    // With the anchor ignored, the position names the corner instead. For an anchor of (50, 20) in
    // points, position (10, 10) and scale 1, the origin is (60, 30) and the translation comes back
    // to (10, 10); otherwise it is (-40, -10). Scaling and turning are about the anchor either
    // way.
    Vec2 origin = ignoreAnchor_ ? position_ + ap : position_;
    if (rotation_ == 0) {
        // Most nodes never turn: the same product without the rotation's trigonometry and
        // multiplications by 0 and 1, giving the same numbers.
        AffineTransform t;
        t.a = scaleX_;
        t.d = scaleY_;
        t.tx = scaleX_ * -ap.x + origin.x;
        t.ty = scaleY_ * -ap.y + origin.y;
        return t;
    }
    // The rightmost factor applies first: the anchor is moved to zero, then the node is scaled,
    // turned and moved to its origin. The branch above must stay equal to this product at zero
    // rotation.
    return AffineTransform::translation(origin.x, origin.y) * AffineTransform::rotationCW(rotation_) *
           AffineTransform::scaling(scaleX_, scaleY_) * AffineTransform::translation(-ap.x, -ap.y);
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each parent's transform goes on the left, so points pass through the nearest parent first.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform() * t;
    return t;
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyRect(Rect(0, 0, size_.width, size_.height));
}

// ---- appearance ----------------------------------------------------------------------------

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

uint8_t Node::getDisplayedOpacity() const {
    unsigned o = opacity_;
    // The first ancestor that does not cascade ends the walk, so nothing above it counts either;
    // this node's own flag concerns only its children. Division truncates at each step: 128 under
    // 128 gives 16384 / 255 = 64.
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) o = o * p->opacity_ / 255;
    return static_cast<uint8_t>(o);
}

Color3B Node::getDisplayedColor() const {
    unsigned r = color_.r, g = color_.g, b = color_.b;
    for (const Node* p = parent_; p && p->cascadeColor_; p = p->parent_) {
        r = r * p->color_.r / 255;
        g = g * p->color_.g / 255;
        b = b * p->color_.b / 255;
    }
    return Color3B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

void Node::setUserObject(Ref* obj) {
    // Retained before the old one is released, so setting the same object again cannot free it.
    if (obj) obj->retain();
    if (userObject_) userObject_->release();
    userObject_ = obj;
}

// ---- lifecycle -------------------------------------------------------------------------------

void Node::onEnter() {
    // Set before the children are walked: a child added by a hook during the walk is entered by
    // addChild(), and being absent from the held copy it is not entered twice.
    running_ = true;
    resume();
    forEachChild(this, [](Node* c) { c->onEnter(); });
}

void Node::onEnterTransitionDidFinish() {
    forEachChild(this, [](Node* c) { c->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachChild(this, [](Node* c) { c->onExitTransitionDidStart(); });
}

void Node::onExit() {
    pause();
    // Cleared before the children exit, so a child added by one of their hooks is not entered
    // under a node that is leaving.
    running_ = false;
    forEachChild(this, [](Node* c) { c->onExit(); });
}

void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    Director::getInstance()->getEventDispatcher()->removeListenersForNode(this);
    forEachChild(this, [](Node* c) { c->cleanup(); });
}

// ---- actions ---------------------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // An action given to a node off the stage is added paused; resume() in onEnter() starts it.
    actions().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() { actions().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { actions().removeAction(action); }
void Node::stopActionByTag(int tag) { actions().removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actions().getActionByTag(tag, this); }
size_t Node::getNumberOfRunningActions() const { return actions().getNumberOfRunningActionsInTarget(this); }

// ---- scheduling --------------------------------------------------------------------------------

void Node::scheduleUpdate(int priority) {
    // The callback captures a plain pointer and does not keep the node alive; the destructor's
    // unscheduling ends its use.
    sched().scheduleUpdate(this, priority, [this](float dt) { update(dt); }, !running_);
}

void Node::unscheduleUpdate() { sched().unscheduleUpdate(this); }

void Node::schedule(SelectorFn fn, const std::string& key, float interval) {
    schedule(std::move(fn), key, interval, Scheduler::kRepeatForever, 0.0f);
}

void Node::schedule(SelectorFn fn, const std::string& key, float interval, unsigned repeat, float delay) {
    sched().schedule(this, key, std::move(fn), interval, repeat, delay, !running_);
}

void Node::scheduleOnce(SelectorFn fn, const std::string& key, float delay) {
    sched().schedule(this, key, std::move(fn), 0.0f, 0, delay, !running_);
}

void Node::unschedule(const std::string& key) { sched().unschedule(this, key); }
void Node::unscheduleAllCallbacks() { sched().unscheduleAllForTarget(this); }
bool Node::isScheduled(const std::string& key) const { return sched().isScheduled(this, key); }

void Node::pause() {
    sched().pauseTarget(this);
    actions().pauseTarget(this);
}

void Node::resume() {
    sched().resumeTarget(this);
    actions().resumeTarget(this);
}

// ---- drawing -----------------------------------------------------------------------------------

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    // Hides the whole subtree, since the children are visited only from here.
    if (!visible_) return;
    AffineTransform world = parentToWorld * getNodeToParentTransform();
    size_t i = 0;
    // Children of negative z are drawn behind this node and the rest in front: for z of -1, 0 and
    // 2, the node is drawn after the first. The list is sorted, so the second loop carries on from
    // the same index.
    for (; i < children_.size() && children_[i]->localZ_ < 0; ++i)
        children_[i]->visit(renderer, world, parentOpacity);
    draw(renderer, world);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, world, parentOpacity);
}

// Climbs to the root of the tree; the result is null when that root is not a Scene, as in a
// detached branch.
Scene* Node::getScene() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

} // namespace eng
