/*
 * Caches the visible rectangle in one static and derives edge, corner and centre points from it.
 * The getters call lazyInit() first, so callers need no set-up step. The engine's reset hook
 * empties the cache, and the next getter reads the view again.
 */
#include "Util/VisibleRect.h"

#include "eng/Director.h"
#include "eng/View.h"

eng::Rect VisibleRect::s_visibleRect;

void VisibleRect::lazyInit() {
    // A fresh engine has a fresh view: forget the rectangle with it.
    static const bool hooked = (eng::Director::addResetHook(&VisibleRect::reset), true);
    (void)hooked;
    // A size of 0 by 0 means not read yet. While there is no view the size stays zero, so each
    // later call tries again.
    if (s_visibleRect.size.width != 0 || s_visibleRect.size.height != 0) return;
    eng::View* view = eng::Director::getInstance()->getView();
    if (!view) return;
    s_visibleRect = eng::Rect(view->getVisibleOrigin(), view->getVisibleSize());
}

// Clearing the size is enough to force a new read, since lazyInit() tests nothing else; that read
// replaces the origin too.
void VisibleRect::reset() { s_visibleRect.size = eng::Size(0, 0); }

// Both scales come from the view on each call and are not cached; without a view they are 1.
float VisibleRect::getScaleX() {
    lazyInit();
    eng::View* view = eng::Director::getInstance()->getView();
    return view ? view->getScaleX() : 1.0f;
}

float VisibleRect::getScaleY() {
    lazyInit();
    eng::View* view = eng::Director::getInstance()->getView();
    return view ? view->getScaleY() : 1.0f;
}

// Takes an offset from the origin of the visible area: with the origin at (0, 100), point(10, 20)
// gives (10, 120).
eng::Vec2 VisibleRect::point(float x, float y) {
    lazyInit();
    return s_visibleRect.origin + eng::Vec2(x, y);
}

eng::Rect VisibleRect::getVisibleRect() {
    lazyInit();
    return s_visibleRect;
}

// The edge getters return the middle of their edge: origin (0, 100) and size 960 by 1600 put
// left() at (0, 900).
eng::Vec2 VisibleRect::left() {
    lazyInit();
    return {s_visibleRect.origin.x, s_visibleRect.origin.y + s_visibleRect.size.height / 2};
}

eng::Vec2 VisibleRect::right() {
    lazyInit();
    return {s_visibleRect.origin.x + s_visibleRect.size.width, s_visibleRect.origin.y + s_visibleRect.size.height / 2};
}

// y grows upwards, so the top edge is the origin plus the height and the bottom edge is the origin
// itself.
eng::Vec2 VisibleRect::top() {
    lazyInit();
    return {s_visibleRect.origin.x + s_visibleRect.size.width / 2, s_visibleRect.origin.y + s_visibleRect.size.height};
}

eng::Vec2 VisibleRect::bottom() {
    lazyInit();
    return {s_visibleRect.origin.x + s_visibleRect.size.width / 2, s_visibleRect.origin.y};
}

eng::Vec2 VisibleRect::center() {
    lazyInit();
    return {s_visibleRect.origin.x + s_visibleRect.size.width / 2,
            s_visibleRect.origin.y + s_visibleRect.size.height / 2};
}

eng::Vec2 VisibleRect::leftTop() {
    lazyInit();
    return {s_visibleRect.origin.x, s_visibleRect.origin.y + s_visibleRect.size.height};
}

eng::Vec2 VisibleRect::rightTop() {
    lazyInit();
    return {s_visibleRect.origin.x + s_visibleRect.size.width, s_visibleRect.origin.y + s_visibleRect.size.height};
}

eng::Vec2 VisibleRect::leftBottom() {
    lazyInit();
    return s_visibleRect.origin;
}

eng::Vec2 VisibleRect::rightBottom() {
    lazyInit();
    return {s_visibleRect.origin.x + s_visibleRect.size.width, s_visibleRect.origin.y};
}

// The four integer getters cut the fraction off towards zero, so 1706.7 becomes 1706.
int VisibleRect::getVisibleWidth() {
    lazyInit();
    return static_cast<int>(s_visibleRect.size.width);
}

int VisibleRect::getVisibleHeight() {
    lazyInit();
    return static_cast<int>(s_visibleRect.size.height);
}

int VisibleRect::getVisibleX() {
    lazyInit();
    return static_cast<int>(s_visibleRect.origin.x);
}

int VisibleRect::getVisibleY() {
    lazyInit();
    return static_cast<int>(s_visibleRect.origin.y);
}
