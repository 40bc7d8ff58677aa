#pragma once
// One picture of a texture: a rectangle in texture pixels (origin top-left), stored
// turned 90 degrees clockwise when rotated, plus the trimmed picture's offset from the
// centre of its original (untrimmed) size.
#include <string>

#include "eng/Geometry.h"
#include "eng/Ref.h"
#include "eng/Texture2D.h"

namespace eng {

class SpriteFrame : public Ref {
public:
    // The whole texture, or a rectangle of it; null (with a log line) without a texture.
    static SpriteFrame* create(Texture2D* texture);
    static SpriteFrame* create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    SpriteFrame(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return texture_; }
    // In texture pixels; the size is the picture's, before the rotation of storage.
    const Rect& getRect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    const Vec2& getOffset() const { return offset_; }
    const Size& getOriginalSize() const { return originalSize_; }
    // The name the frame cache knows it by ("" when made directly).
    const std::string& getName() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

private:
    Texture2D* texture_;  // retained
    Rect rect_;
    bool rotated_;
    Vec2 offset_;
    Size originalSize_;
    std::string name_;
};

} // namespace eng
