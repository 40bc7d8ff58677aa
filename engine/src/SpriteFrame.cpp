/*
 * Describes a rectangle of a texture together with how it was turned and trimmed, and keeps the
 * texture retained for its own lifetime.
 */
#include "eng/SpriteFrame.h"

#include "eng/Log.h"

namespace eng {

SpriteFrame* SpriteFrame::create(Texture2D* texture) {
    if (!texture) {
        log("SpriteFrame: no texture");
        return nullptr;
    }
    Size s = texture->getContentSize();
    // The whole texture, unturned and untrimmed, so rect size and original size match.
    return create(texture, Rect(Vec2(), s), false, Vec2(), s);
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize) {
    if (!texture) {
        log("SpriteFrame: no texture");
        return nullptr;
    }
    return makeAutoreleased<SpriteFrame>(texture, rect, rotated, offset, originalSize);
}

SpriteFrame::SpriteFrame(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize)
    : texture_(texture), rect_(rect), rotated_(rotated), offset_(offset), originalSize_(originalSize) {
    // Balanced by the release in the destructor.
    if (texture_) texture_->retain();
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

} // namespace eng
