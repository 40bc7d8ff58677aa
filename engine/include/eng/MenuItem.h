#pragma once
// An item of a Menu: a node that the menu selects while a touch is on it and
// activates when the touch ends on it.
#include <functional>

#include "eng/Node.h"

namespace eng {

class MenuItem : public Node {
public:
    using Callback = std::function<void(Ref* sender)>;

    static MenuItem* create(Callback callback = nullptr);  // autoreleased
    bool init() override;
    virtual bool initWithCallback(Callback callback);

    void setCallback(Callback callback) { callback_ = std::move(callback); }

    // Press and release while a touch is on the item; subclasses chain to these.
    virtual void selected() { selected_ = true; }
    virtual void unselected() { selected_ = false; }
    bool isSelected() const { return selected_; }
    // Runs the callback with this item as the sender, when enabled.
    virtual void activate();

    virtual void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

    // The item's own rectangle in its local space: (0, 0) to its content size.
    Rect localRect() const { return Rect(0, 0, getContentSize().width, getContentSize().height); }

private:
    Callback callback_;
    bool selected_ = false;
    bool enabled_ = true;
};

} // namespace eng
