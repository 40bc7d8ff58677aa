#pragma once
// A menu item shown by up to three image nodes: normal, selected (while pressed)
// and disabled. Any of them may be the same node as another. The item's content
// size is the normal image's; the item cascades colour and opacity to its images.
#include "eng/MenuItem.h"

namespace eng {

class MenuItemSprite : public MenuItem {
public:
    // Null selected or disabled images fall back to the normal one when shown.
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled, Callback callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Callback callback = nullptr);
    virtual bool initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback);

    // Replacing an image removes the old one from the item unless another slot still
    // uses it. New images are placed at (0, 0) with anchor (0, 0).
    virtual void setNormalImage(Node* image);
    virtual void setSelectedImage(Node* image);
    virtual void setDisabledImage(Node* image);
    Node* getNormalImage() const { return normal_.get(); }
    Node* getSelectedImage() const { return selected_.get(); }
    Node* getDisabledImage() const { return disabled_.get(); }

    void selected() override;
    void unselected() override;
    void setEnabled(bool on) override;

private:
    void replace(RefPtr<Node>& slot, Node* image);
    void updateImagesVisibility();

    RefPtr<Node> normal_, selected_, disabled_;
};

} // namespace eng
