#pragma once
// A full-screen holder of menu items that turns touches into item presses.
//
// Touch rules (engine/doc/touch.md, "Menus"): one swallowing listener at the menu's
// place in the scene graph, one touch at a time. A touch is claimed only when the menu
// and all its ancestors are visible and the touch is on a visible, enabled item (hit in
// the item's local space); that item is selected. Moving off unselects it, moving onto
// another item selects that one. Ended unselects, then activates the item under the
// touch with the item as sender; cancelled only unselects. Menu and item are held
// while the item is activated, so its callback may remove either.
#include <initializer_list>
#include <vector>

#include "eng/EventDispatcher.h"
#include "eng/Layer.h"
#include "eng/MenuItem.h"

namespace eng {

class Touch;

class Menu : public Layer {
public:
    static Menu* create();
    static Menu* create(std::initializer_list<MenuItem*> items);
    static Menu* createWithItems(const std::vector<MenuItem*>& items);
    bool init() override;
    virtual bool initWithItems(const std::vector<MenuItem*>& items);

    // Switches the menu's touch handling; a touch in progress is unselected.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    // The item selected by the touch being tracked, or null.
    MenuItem* getSelectedItem() const { return selected_.get(); }
    TouchListener* getTouchListener() const { return listener_.get(); }

    void onEnter() override;
    void onExit() override;

protected:
    friend class TouchListener;  // forwards the touch handlers
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    // The topmost visible, enabled item child under the touch, or null.
    MenuItem* itemForTouch(Touch* touch) const;

private:
    void registerListener();
    void dropTouch();

    RefPtr<TouchListener> listener_;
    RefPtr<MenuItem> selected_;
    int touchId_ = 0;
    bool tracking_ = false;
    bool enabled_ = true;
};

} // namespace eng
