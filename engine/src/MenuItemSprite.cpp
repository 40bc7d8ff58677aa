/*
 * Shows one of three image nodes according to whether the item is enabled and selected. The images
 * are all children of the item, held in slots, and a state change only switches their visibility.
 * One node may fill several slots, so replacing and showing images both compare nodes rather than
 * slots.
 */
#include "eng/MenuItemSprite.h"

namespace eng {

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled, Callback callback) {
    auto* item = new MenuItemSprite;
    if (!item->initWithImages(normal, selected, disabled, std::move(callback))) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    return item;
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Callback callback) {
    return create(normal, selected, nullptr, std::move(callback));
}

bool MenuItemSprite::initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback) {
    if (!initWithCallback(std::move(callback))) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    return true;
}

void MenuItemSprite::replace(RefPtr<Node>& slot, Node* image) {
    if (slot.get() == image) return;
    // Keeps the old image alive after its slot lets go, until it has been compared and removed
    // below.
    RefPtr<Node> old = slot;
    slot.reset(image);
    if (image && image->getParent() != this) {
        // Without cleanup, so an image taken from another parent keeps its actions and scheduled
        // callbacks.
        if (image->getParent()) image->removeFromParentAndCleanup(false);
        image->setAnchorPoint(Vec2(0, 0));
        image->setPosition(0, 0);
        addChild(image);
    }
    Node* o = old.get();
    // An image that still fills another slot must stay a child: with one node as normal and
    // selected, replacing the selected image leaves it in place.
    if (o && o != normal_.get() && o != selected_.get() && o != disabled_.get()) removeChild(o, true);
    updateImagesVisibility();
}

void MenuItemSprite::setNormalImage(Node* image) {
    replace(normal_, image);
    // The size is copied now, so later changes to the image's size are not followed. A null image
    // leaves the size as it was.
    if (normal_) setContentSize(normal_->getContentSize());
}

void MenuItemSprite::setSelectedImage(Node* image) { replace(selected_, image); }
void MenuItemSprite::setDisabledImage(Node* image) { replace(disabled_, image); }

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool on) {
    MenuItem::setEnabled(on);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    Node* shown = normal_.get();
    if (!isEnabled()) {
        // A missing disabled image falls back to the normal one.
        if (disabled_) shown = disabled_.get();
    } else if (isSelected() && selected_) {
        shown = selected_.get();
    }
    for (Node* img : {normal_.get(), selected_.get(), disabled_.get()})
        if (img) img->setVisible(img == shown);
}

} // namespace eng
