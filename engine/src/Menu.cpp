/*
 * Turns touches into selection and activation of the menu's item children. One touch is followed
 * at a time: its start picks an item, moves pass the selection from item to item, and its end
 * activates the item it is still on. The fields tracking_, touchId_ and selected_ describe that
 * touch, and disabling the menu or taking it off the stage drops it. Item handlers may call back
 * into the menu, so this state is changed before they run.
 */
#include "eng/Menu.h"

#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/MenuItem.h"
#include "eng/Touch.h"

namespace eng {

Menu* Menu::create() { return createWithItems({}); }

Menu* Menu::create(std::initializer_list<MenuItem*> items) { return createWithItems(std::vector<MenuItem*>(items)); }

Menu* Menu::createWithItems(const std::vector<MenuItem*>& items) {
    auto* m = new Menu;
    if (!m->initWithItems(items)) {
        delete m;
        return nullptr;
    }
    m->autorelease();
    return m;
}

bool Menu::init() { return initWithItems({}); }

bool Menu::initWithItems(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    // The menu stays where it is put; (0, 0) by default, whatever the anchor.
    setPosition(0, 0);
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
    for (MenuItem* item : items)
        if (item) addChild(item);
    listener_.reset(TouchListener::forwardingTo(this));
    listener_->setSwallowTouches(true);
    registerListener();
    return true;
}

// A menu cleaned up and added again gets its listener back.
void Menu::registerListener() {
    // A listener that already has a node counts as registered, so the calls from init and from
    // each onEnter do not add it twice.
    if (listener_ && !listener_->getNode())
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener_.get(), this);
}

void Menu::onEnter() {
    registerListener();
    Layer::onEnter();
}

void Menu::onExit() {
    // Its touch gets no more events once the menu is off the stage.
    dropTouch();
    Layer::onExit();
}

void Menu::setEnabled(bool on) {
    enabled_ = on;
    if (!on) dropTouch();
}

void Menu::dropTouch() {
    // The state is emptied before unselected() runs, so a handler that gets back here finds
    // nothing to drop; the local reference keeps the item alive meanwhile.
    RefPtr<MenuItem> item = std::move(selected_);
    tracking_ = false;
    if (item) item->unselected();
}

MenuItem* Menu::itemForTouch(Touch* touch) const {
    const auto& kids = getChildren();
    // Children are sorted in drawing order, so walking backwards finds the topmost of overlapping
    // items first.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        if (item->localRect().containsPoint(item->convertToNodeSpace(touch->getLocation()))) return item;
    }
    return nullptr;
}

bool Menu::onTouchBegan(Touch* touch) {
    // While one touch is followed, a second one is refused, even over another item.
    if (tracking_ || !enabled_ || !isVisibleInTree()) return false;
    MenuItem* item = itemForTouch(touch);
    if (!item) return false;
    tracking_ = true;
    touchId_ = touch->getId();
    selected_.reset(item);
    item->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!tracking_ || touch->getId() != touchId_) return;
    // Null when the touch is off every item. Tracking goes on then, so sliding onto an item later
    // selects it.
    MenuItem* item = itemForTouch(touch);
    if (item == selected_.get()) return;
    RefPtr<MenuItem> old = std::move(selected_);
    if (old) old->unselected();
    if (!tracking_) return;  // the release handler dropped the touch
    selected_.reset(item);
    if (item) item->selected();
}

void Menu::onTouchEnded(Touch* touch) {
    if (!tracking_ || touch->getId() != touchId_) return;
    // The item's handlers may release the last other reference to this menu.
    RefPtr<Menu> holdMenu(this);
    RefPtr<MenuItem> item = std::move(selected_);
    tracking_ = false;
    if (!item) return;
    item->unselected();
    // Only an item the touch still ends on is activated.
    if (item->getParent() == this && item->isVisible() && item->isEnabled() &&
        item->localRect().containsPoint(item->convertToNodeSpace(touch->getLocation())))
        item->activate();
}

void Menu::onTouchCancelled(Touch* touch) {
    if (!tracking_ || touch->getId() != touchId_) return;
    RefPtr<Menu> holdMenu(this);
    dropTouch();
}

} // namespace eng
