/*
 * A menu entry that runs a callback when activated. Without a callback, or while disabled,
 * activation does nothing; the item passes itself to the callback.
 */
#include "eng/MenuItem.h"

namespace eng {

MenuItem* MenuItem::create(Callback callback) {
    auto* item = new MenuItem;
    if (!item->initWithCallback(std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

bool MenuItem::init() { return initWithCallback(nullptr); }

// Shared by the create and init paths; colour and opacity cascade so that tinting or fading the
// item reaches its children.
bool MenuItem::initWithCallback(Callback callback) {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // A copy: the callback may replace itself or destroy this item.
    Callback fn = callback_;
    RefPtr<MenuItem> hold(this);
    fn(this);
}

} // namespace eng
