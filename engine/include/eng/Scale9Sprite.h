#pragma once
// A picture cut into nine patches by its cap insets and stretched to the node's size:
// corners keep their size, edges stretch along one axis, the centre along both. When
// the size is smaller than two opposite corners, those corners shrink in proportion.
// Colour and opacity apply to all nine patches alike.
#include <string>

#include "eng/Node.h"
#include "eng/SpriteFrame.h"

namespace eng {

class Scale9Sprite : public Node {
public:
    // Empty: no picture, 0 x 0.
    static Scale9Sprite* create();
    // Null with one log line when the picture or frame is missing.
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);

    Scale9Sprite();
    bool init() override;
    // Also set an existing nine-slice up again from another picture: the insets go back
    // to the middle third of the new picture; a size set earlier is kept, otherwise the
    // size becomes the new picture's own.
    bool initWithFile(const std::string& file);
    bool initWithSpriteFrame(SpriteFrame* frame);
    bool initWithSpriteFrameName(const std::string& name);

    // The same as setting the content size.
    void setPreferredSize(const Size& s) { setContentSize(s); }
    Size getPreferredSize() const { return getContentSize(); }
    void setContentSize(const Size& s) override;
    // The centre patch, in the picture's own points with y from the top.
    void setCapInsets(const Rect& insets) { insets_ = insets; }
    const Rect& getCapInsets() const { return insets_; }
    Size getOriginalSize() const { return frame_ ? frame_->getOriginalSize() : Size(); }
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture2D* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

private:
    RefPtr<SpriteFrame> frame_;
    Rect insets_;
    bool sizeSet_ = false;
};

} // namespace eng
