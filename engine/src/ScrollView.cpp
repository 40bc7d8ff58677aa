/*
 * Shows a container node through a window that can be dragged, zoomed and animated. The scroll
 * offset is simply the container's position; drags, animation and setContentOffset go through
 * moveContainer, which tells the delegate. A touch is claimed in onTouchBegan, becomes a drag once
 * past a threshold, and when a drag ends or is cancelled the offset is clamped to the content
 * limits. Drawing with clipping on puts the children between two scissor records, so they are cut
 * to the window.
 */
#include "eng/ScrollView.h"

#include <cmath>

#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/ScrollViewDelegate.h"
#include "eng/Touch.h"
#include "eng/View.h"

namespace eng {

namespace {
// One key for start, stop and query, so they refer to the same timer.
constexpr const char* kAnimationKey = "ScrollView.offset";

// The scissor primitive does what it is told; the record lets tests see it.
void setScissor(Renderer& renderer, const Node* node, bool on, const Rect& r) {
    View* view = Director::getInstance()->getView();
    if (on) view->setScissorInPoints(r.minX(), r.minY(), r.size.width, r.size.height);
    view->enableScissor(on);
    DrawRecord rec;
    rec.kind = DrawRecord::Kind::Scissor;
    rec.node = node;
    rec.worldRect = on ? r : Rect();
    rec.what = on ? "on" : "off";
    rec.scissorOn = on;  // the new state, applied where the sorted queue reaches it
    rec.scissor = view->getScissorRect();
    rec.globalZ = node->getGlobalZOrder();
    renderer.record(std::move(rec));
}
} // namespace

ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* v = new ScrollView;
    if (!v->initWithViewSize(viewSize, container)) {
        delete v;
        return nullptr;
    }
    v->autorelease();
    return v;
}

bool ScrollView::init() { return initWithViewSize(Size(200, 200), nullptr); }

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) return false;
    if (!container) {
        container = Layer::create();
        if (!container) return false;
        container->setContentSize(Size(0, 0));
    }
    setContainer(container);
    setViewSize(viewSize);
    listener_.reset(TouchListener::forwardingTo(this));
    registerListener();
    return true;
}

void ScrollView::registerListener() {
    // A listener that already has a node is registered, so repeated calls do not add it twice.
    if (listener_ && !listener_->getNode())
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener_.get(), this);
}

void ScrollView::onEnter() {
    registerListener();  // again after a clean-up
    Layer::onEnter();
}

void ScrollView::onExit() {
    // The touch in progress gets no more events off the stage.
    tracking_ = dragging_ = false;
    Layer::onExit();
}

void ScrollView::setViewSize(const Size& size) {
    viewSize_ = size;
    Layer::setContentSize(size);
}

void ScrollView::setContainer(Node* container) {
    if (!container) {
        log("ScrollView::setContainer: null container");
        return;
    }
    if (container == container_.get()) return;
    if (container_) removeChild(container_.get(), true);
    // The offset arithmetic takes the container's position as its lower-left corner, so the anchor
    // must be the origin and must count for positioning.
    container->setIgnoreAnchorPointForPosition(false);
    container->setAnchorPoint(Vec2(0, 0));
    container_.reset(container);
    addChild(container);
}

Size ScrollView::getContainerSize() const { return container_->getContentSize(); }
void ScrollView::setContainerSize(const Size& size) { container_->setContentSize(size); }

void ScrollView::setTouchEnabled(bool on) {
    listener_->setEnabled(on);
    // The drag is dropped where it stands, without the clamping that finishTouch does.
    if (!on) tracking_ = dragging_ = false;
}

bool ScrollView::isTouchEnabled() const { return listener_->isEnabled(); }
void ScrollView::setSwallowTouches(bool on) { listener_->setSwallowTouches(on); }
bool ScrollView::isSwallowTouches() const { return listener_->isSwallowTouches(); }

Vec2 ScrollView::getContentOffset() const { return container_->getPosition(); }

// The offset at which the content's top-right corner meets the view's: a 200x200 view over 500x300
// content at scale 2 gives (-800, -400). Content smaller than the view gives positive values.
Vec2 ScrollView::minContainerOffset() const {
    Size c = container_->getContentSize();
    return Vec2(viewSize_.width - c.width * container_->getScaleX(),
                viewSize_.height - c.height * container_->getScaleY());
}

void ScrollView::moveContainer(Vec2 offset) {
    // No move, no callback to the delegate.
    if (offset == container_->getPosition()) return;
    container_->setPosition(offset);
    offsetChanged();
}

void ScrollView::offsetChanged() {
    if (!delegate_) return;
    // The delegate may drop the last reference to this view.
    RefPtr<ScrollView> hold(this);
    delegate_->scrollViewDidScroll(this);
}

void ScrollView::stopAnimation() { unschedule(kAnimationKey); }
bool ScrollView::isAnimatingOffset() const { return isScheduled(kAnimationKey); }

// Takes the offset as given, without clamping. The latest call wins: a running animation is
// stopped first, and a new one starts from the present offset.
void ScrollView::setContentOffset(Vec2 offset, bool animated) {
    stopAnimation();
    if (!animated) {
        moveContainer(offset);
        return;
    }
    animFrom_ = getContentOffset();
    animTo_ = offset;
    animElapsed_ = 0;
    schedule(
        [this](float dt) {
            animElapsed_ += dt;
            if (animElapsed_ >= kAnimationSeconds - 1e-6f) {
                // Stopped before the last move, so that an animation the delegate starts from its
                // callback is not cancelled here.
                stopAnimation();
                moveContainer(animTo_);
                return;
            }
            // Linear: going from 0 to -100, half of the time gives -50.
            moveContainer(animFrom_ + (animTo_ - animFrom_) * (animElapsed_ / kAnimationSeconds));
        },
        kAnimationKey, 0);
}

// Changes the scale alone: the offset is neither clamped nor reported as a scroll.
void ScrollView::setZoomScale(float scale) {
    if (scale == container_->getScaleX() && scale == container_->getScaleY()) return;
    container_->setScale(scale);
    if (delegate_) {
        RefPtr<ScrollView> hold(this);
        delegate_->scrollViewDidZoom(this);
    }
}

float ScrollView::getZoomScale() const { return container_->getScaleX(); }

// An axis outside direction_ passes through unchanged.
Vec2 ScrollView::clampedOffset(Vec2 offset) const {
    Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    bool h = direction_ == Direction::Horizontal || direction_ == Direction::Both;
    bool v = direction_ == Direction::Vertical || direction_ == Direction::Both;
    // Content narrower than the view sits at its left edge, lower at its top edge.
    if (h) offset.x = lo.x > hi.x ? hi.x : std::fmin(std::fmax(offset.x, lo.x), hi.x);
    if (v) offset.y = lo.y > hi.y ? lo.y : std::fmin(std::fmax(offset.y, lo.y), hi.y);
    return offset;
}

Rect ScrollView::getViewRectInWorld() const {
    return getNodeToWorldTransform().applyRect(Rect(0, 0, viewSize_.width, viewSize_.height));
}

bool ScrollView::onTouchBegan(Touch* touch) {
    // One touch at a time: a second finger is refused until the first is finished or dropped.
    if (tracking_ || !isVisibleInTree()) return false;
    if (!getViewRectInWorld().containsPoint(touch->getLocation())) return false;
    // A finger down catches the content where it is, in mid-animation.
    stopAnimation();
    tracking_ = true;
    dragging_ = touchMoved_ = false;
    touchId_ = touch->getId();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
    if (!tracking_ || touch->getId() != touchId_) return;
    if (!dragging_) {
        Vec2 d = touch->getLocation() - touch->getStartLocation();
        if (std::fmax(std::fabs(d.x), std::fabs(d.y)) <= kDragThreshold) return;
        dragging_ = touchMoved_ = true;
        // The drag is measured from the point where the threshold was passed, so the content does
        // not jump by that distance. Coordinates are in the view's own space, which stays still
        // while the container moves.
        dragFrom_ = convertToNodeSpace(touch->getLocation());
        offsetAtDrag_ = getContentOffset();
        return;
    }
    Vec2 d = convertToNodeSpace(touch->getLocation()) - dragFrom_;
    switch (direction_) {
        case Direction::Horizontal: d.y = 0; break;
        case Direction::Vertical: d.x = 0; break;
        case Direction::Both: break;
        case Direction::None: return;
    }
    // Base plus total movement, not step by step: a drag from x 40 to 25 with base offset -10
    // gives -25. Limits are not applied until release.
    moveContainer(offsetAtDrag_ + d);
}

void ScrollView::finishTouch(Touch* touch) {
    if (!tracking_ || touch->getId() != touchId_) return;
    bool wasDragging = dragging_;
    tracking_ = dragging_ = false;
    if (wasDragging) moveContainer(clampedOffset(getContentOffset()));
}

void ScrollView::onTouchEnded(Touch* touch) { finishTouch(touch); }
void ScrollView::onTouchCancelled(Touch* touch) { finishTouch(touch); }

void ScrollView::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!isVisible()) return;
    if (!clipping_) {
        Layer::visit(renderer, parentToWorld, parentOpacity);
        return;
    }
    View* view = Director::getInstance()->getView();
    // Saved so that an enclosing clip can be put back after the children are drawn.
    bool enclosingOn = view->isScissorEnabled();
    Rect enclosing = view->getScissorRect();
    Rect mine = (parentToWorld * getNodeToParentTransform()).applyRect(Rect(0, 0, viewSize_.width, viewSize_.height));
    // An inner window must not draw outside an outer one: x 100 to 300 within 0 to 200 leaves 100
    // to 200.
    if (enclosingOn) mine = mine.intersection(enclosing);
    setScissor(renderer, this, true, mine);
    Layer::visit(renderer, parentToWorld, parentOpacity);
    setScissor(renderer, this, enclosingOn, enclosing);
}

} // namespace eng
