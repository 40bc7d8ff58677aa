#pragma once
// A view of fixed size onto a larger container node that a drag moves.
//
// Rules (engine/doc/touch.md, "Scroll view"):
// - The container is anchored at its bottom-left corner, counted in positioning; its
//   position is the content offset. Minimum offset = (view w - content w * sx,
//   view h - content h * sy), maximum = (0, 0).
// - Setting the offset never clamps. The end of a drag clamps each scrolling axis into
//   [min, max]; content shorter than the view returns to its top (y = min y) or its
//   left edge (x = 0).
// - A touch is claimed when the view and its ancestors are visible and the touch is in
//   the view's world rectangle; it is not swallowed unless setSwallowTouches(true).
// - A touch becomes a drag, for good, once max(|dx|, |dy|) from its start exceeds 10
//   design points; the content does not move before that and then follows the finger
//   from where the drag began.
// - The children are clipped to the view (on by default), within any enclosing scissor.
#include "eng/EventDispatcher.h"
#include "eng/Layer.h"

namespace eng {

class ScrollViewDelegate;
class Touch;

class ScrollView : public Layer {
public:
    enum class Direction { None = -1, Horizontal = 0, Vertical = 1, Both = 2 };
    static constexpr float kDragThreshold = 10.0f;
    static constexpr float kAnimationSeconds = 0.15f;

    // Without a container the view makes an empty layer of size 0 x 0.
    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    bool init() override;
    virtual bool initWithViewSize(const Size& viewSize, Node* container = nullptr);

    // The view's own content size is the view size.
    virtual void setViewSize(const Size& size);
    const Size& getViewSize() const { return viewSize_; }

    // Replaces the container (the old one is removed and cleaned up).
    void setContainer(Node* container);
    Node* getContainer() const { return container_.get(); }
    // The scrolled content's size: the container's content size.
    Size getContainerSize() const;
    void setContainerSize(const Size& size);

    virtual void setDirection(Direction d) { direction_ = d; }
    Direction getDirection() const { return direction_; }

    void setTouchEnabled(bool on);
    bool isTouchEnabled() const;
    void setSwallowTouches(bool on);
    bool isSwallowTouches() const;
    TouchListener* getTouchListener() const { return listener_.get(); }
    // There is no bounce, so there are no insets to keep; kept for callers that
    // refresh them after changing the content.
    void updateInset() {}

    void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }
    ScrollViewDelegate* getDelegate() const { return delegate_; }

    void setClippingToBounds(bool on) { clipping_ = on; }
    bool isClippingToBounds() const { return clipping_; }

    // True from the move that crossed the threshold until the touch ends.
    bool isDragging() const { return dragging_; }
    // True once the current (or last) touch became a drag.
    bool isTouchMoved() const { return touchMoved_; }

    // Not clamped. Animated: linear over kAnimationSeconds, stepped by the scheduler
    // from the next frame; the delegate hears every step.
    void setContentOffset(Vec2 offset, bool animated = false);
    Vec2 getContentOffset() const;
    bool isAnimatingOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const { return Vec2(0, 0); }

    // The container's scale; the delegate hears of it.
    void setZoomScale(float scale);
    float getZoomScale() const;

    // Touch handling; subclasses override and chain.
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);

    void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) override;
    void onEnter() override;
    void onExit() override;

    // The view rectangle in world space.
    Rect getViewRectInWorld() const;

protected:
    // Every offset change ends here; the default tells the delegate.
    virtual void offsetChanged();
    // The offset a drag's end settles on: each scrolling axis clamped into [min, max].
    Vec2 clampedOffset(Vec2 offset) const;
    // Applies an offset at once, without touching a running animation.
    void moveContainer(Vec2 offset);

private:
    void registerListener();
    void finishTouch(Touch* touch);
    void stopAnimation();

    Size viewSize_;
    RefPtr<Node> container_;
    RefPtr<TouchListener> listener_;
    ScrollViewDelegate* delegate_ = nullptr;
    Direction direction_ = Direction::Both;
    bool clipping_ = true;
    bool tracking_ = false, dragging_ = false, touchMoved_ = false;
    int touchId_ = 0;
    Vec2 dragFrom_;        // the touch in local space where the drag began
    Vec2 offsetAtDrag_;    // the offset then
    Vec2 animFrom_, animTo_;
    float animElapsed_ = 0;
};

} // namespace eng
