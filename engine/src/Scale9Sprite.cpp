/*
 * Draws a sprite frame stretched to any size while its corners keep their own, by cutting it into
 * three columns and three rows. The factories load a frame and initWithSpriteFrame sets the
 * default insets. draw then measures the source pieces from the insets, fits them to the content
 * size with spans, and records one quad for each piece that is not empty.
 */
#include "eng/Scale9Sprite.h"

#include <algorithm>

#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TextureCache.h"

namespace eng {
namespace {
template <class Init>
Scale9Sprite* make(Init init) {
    // The sprite is owned here until init succeeds; on failure it is deleted and the factory
    // returns null.
    auto* s = new Scale9Sprite;
    if (!init(*s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}

// Three spans covering `total`: the two ends keep their length unless they do not fit.
void spans(float total, float lo, float hi, float out[3]) {
    // Ends that do not fit shrink in proportion and the middle vanishes: total 10 with ends 12 and
    // 8 gives k 0.5 and spans 6, 0, 4.
    if (lo + hi > total && lo + hi > 0) {
        float k = total / (lo + hi);
        out[0] = lo * k;
        out[1] = 0;
        out[2] = hi * k;
    } else {
        out[0] = lo;
        out[1] = total - lo - hi;
        out[2] = hi;
    }
}
} // namespace

Scale9Sprite* Scale9Sprite::create() { return make([](Scale9Sprite& s) { return s.init(); }); }
Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    return make([&](Scale9Sprite& s) { return s.initWithFile(file); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make([&](Scale9Sprite& s) { return s.initWithSpriteFrame(frame); });
}
Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    return make([&](Scale9Sprite& s) { return s.initWithSpriteFrameName(name); });
}

Scale9Sprite::Scale9Sprite() { anchor_ = Vec2(0.5f, 0.5f); }

bool Scale9Sprite::init() {
    // Without a frame draw does nothing.
    frame_.reset();
    insets_ = Rect();
    return true;
}

bool Scale9Sprite::initWithFile(const std::string& file) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    return t && initWithSpriteFrame(SpriteFrame::create(t));
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        log("Scale9Sprite: no sprite frame named '%s'", name.c_str());
        return false;
    }
    return initWithSpriteFrame(f);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log("Scale9Sprite: null sprite frame");
        return false;
    }
    frame_.reset(frame);
    Size s = frame->getRect().size;
    // By default the frame is cut into equal thirds.
    insets_ = Rect(s.width / 3, s.height / 3, s.width / 3, s.height / 3);
    // A size chosen earlier survives a new frame. size_ is set directly because setContentSize
    // would mark it as chosen.
    if (!sizeSet_) size_ = frame->getOriginalSize();
    return true;
}

void Scale9Sprite::setContentSize(const Size& s) {
    sizeSet_ = true;
    Node::setContentSize(s);
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!frame_) return;
    const Rect& fr = frame_->getRect();
    const float W = fr.size.width, H = fr.size.height;
    // The insets mark the middle piece: with W 30, a middle from 10 to 20 leaves 10 on each side.
    // Clamping right to W - left keeps the columns from overlapping, however large the insets are.
    const float left = std::clamp(insets_.minX(), 0.0f, W), right = std::clamp(W - insets_.maxX(), 0.0f, W - left);
    const float top = std::clamp(insets_.minY(), 0.0f, H), bottom = std::clamp(H - insets_.maxY(), 0.0f, H - top);
    const float srcW[3] = {left, W - left - right, right};
    const float srcX[3] = {0, left, W - right};
    // Rows from the bottom up; the picture's rows run from the top down.
    const float srcH[3] = {bottom, H - top - bottom, top};
    // Row 0 is the lowest on screen and takes its picture rows from the end, starting at H -
    // bottom.
    const float srcY[3] = {H - bottom, top, 0};
    float dstW[3], dstH[3];
    const Size& size = getContentSize();
    spans(size.width, left, right, dstW);
    // The bottom goes first, to match the row order above.
    spans(size.height, bottom, top, dstH);

    Color4B color(getDisplayedColor(), getDisplayedOpacity());
    float y = 0;
    for (int row = 0; row < 3; ++row) {
        float x = 0;
        for (int col = 0; col < 3; ++col) {
            // Skip pieces with no area on screen or in the picture, such as the middle when the
            // ends had to shrink.
            if (dstW[col] > 0 && dstH[row] > 0 && srcW[col] > 0 && srcH[row] > 0) {
                DrawRecord r = renderer.blankRecord();
                r.kind = DrawRecord::Kind::Quad;
                r.node = this;
                r.what = frame_->getTexture()->getPath();
                r.frame = frame_->getName();
                r.color = color;
                r.globalZ = getGlobalZOrder();
                r.points = {nodeToWorld.apply({x, y}), nodeToWorld.apply({x + dstW[col], y}),
                            nodeToWorld.apply({x + dstW[col], y + dstH[row]}), nodeToWorld.apply({x, y + dstH[row]})};
                // Piece offsets are relative to the frame, so its origin in the texture is added.
                r.texRect = Rect(fr.origin.x + srcX[col], fr.origin.y + srcY[row], srcW[col], srcH[row]);
                r.rotated = frame_->isRotated();
                renderer.record(std::move(r));
            }
            // Advance even past a skipped piece, so that the next one keeps its place.
            x += dstW[col];
        }
        y += dstH[row];
    }
}

} // namespace eng
