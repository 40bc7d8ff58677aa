/*
 * Draws one rectangle of a texture as a quad. Set-up from a file, texture or frame name ends in
 * setSpriteFrame, which keeps the frame, takes its original size and rebuilds quad_. updateQuad
 * works out positions and texture coordinates and must run again after a frame or flip change,
 * while getQuad fills in the colour at draw time. Without a frame nothing is drawn.
 */
#include "eng/Sprite.h"

#include <utility>

#include "eng/Log.h"
#include "eng/SpriteFrameCache.h"
#include "eng/TextureCache.h"

namespace eng {
namespace {
// Shared by the factories: a sprite whose set-up fails is deleted and null is returned, otherwise
// it is autoreleased.
template <class Init>
Sprite* make(Init init) {
    auto* s = new Sprite;
    if (!init(*s)) {
        delete s;
        return nullptr;
    }
    s->autorelease();
    return s;
}
} // namespace

Sprite* Sprite::create() { return make([](Sprite& s) { return s.init(); }); }
Sprite* Sprite::create(const std::string& file) { return make([&](Sprite& s) { return s.initWithFile(file); }); }
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    return make([&](Sprite& s) { return s.initWithSpriteFrameName(name); });
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make([&](Sprite& s) { return s.initWithSpriteFrame(frame); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return make([&](Sprite& s) { return s.initWithTexture(texture); });
}

Sprite::Sprite() { anchor_ = Vec2(0.5f, 0.5f); }

bool Sprite::init() {
    // Dropping the frame first makes updateQuad leave an empty quad.
    frame_.reset();
    setContentSize(Size());
    updateQuad();
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    return t && initWithTexture(t);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) {
        log("Sprite: no texture");
        return false;
    }
    // The whole texture becomes a frame, so the rest of the class handles frames alone.
    return initWithSpriteFrame(SpriteFrame::create(texture));
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        log("Sprite: no sprite frame named '%s'", name.c_str());
        return false;
    }
    return initWithSpriteFrame(f);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log("Sprite: null sprite frame");
        return false;
    }
    setSpriteFrame(frame);
    return true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log("Sprite: null sprite frame");
        return;
    }
    frame_.reset(frame);
    // The untrimmed size, so trimming a picture in its sheet does not alter the sprite's size.
    setContentSize(frame->getOriginalSize());
    updateQuad();
}

// On an unknown name the current frame stays.
bool Sprite::setSpriteFrame(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) {
        log("Sprite: no sprite frame named '%s'", name.c_str());
        return false;
    }
    setSpriteFrame(f);
    return true;
}

void Sprite::setFlippedX(bool f) {
    if (flipX_ == f) return;
    flipX_ = f;
    updateQuad();
}

void Sprite::setFlippedY(bool f) {
    if (flipY_ == f) return;
    flipY_ = f;
    updateQuad();
}

void Sprite::updateQuad() {
    quad_ = SpriteQuad{};
    if (!frame_) return;
    const Rect& r = frame_->getRect();
    const Size& o = frame_->getOriginalSize();
    Vec2 off = frame_->getOffset();
    if (flipX_) off.x = -off.x;
    if (flipY_) off.y = -off.y;
    float w = r.size.width, h = r.size.height;
    // Centres the trimmed picture in the original size, then shifts it: original 100x80, rect
    // 60x40, offset (5, -10) gives x0 = 25, y0 = 10. Flipped in x, the offset becomes -5 and x0 =
    // 15, the mirror image within 100.
    float x0 = (o.width - w) / 2 + off.x, y0 = (o.height - h) / 2 + off.y;
    quad_.bl.x = x0;     quad_.bl.y = y0;
    quad_.br.x = x0 + w; quad_.br.y = y0;
    quad_.tl.x = x0;     quad_.tl.y = y0 + h;
    quad_.tr.x = x0 + w; quad_.tr.y = y0 + h;

    const Texture2D* t = frame_->getTexture();
    // 1 stands in for a missing texture or zero size, to avoid dividing by zero.
    float tw = t && t->getPixelsWide() ? float(t->getPixelsWide()) : 1;
    float th = t && t->getPixelsHigh() ? float(t->getPixelsHigh()) : 1;
    bool rot = frame_->isRotated();
    float left = r.origin.x / tw, top = r.origin.y / th;
    // The rect's size is that of the upright picture, so a turned 60x40 one covers 40 across and
    // 60 down in the texture.
    float right = (r.origin.x + (rot ? h : w)) / tw, bottom = (r.origin.y + (rot ? w : h)) / th;
    auto uv = [](SpriteVertex& v, float u, float vv) { v.u = u; v.v = vv; };
    if (rot) {
        // Stored turned clockwise: the picture's left edge runs along the texture's top.
        uv(quad_.bl, left, top); uv(quad_.br, left, bottom); uv(quad_.tl, right, top); uv(quad_.tr, right, bottom);
    } else {
        uv(quad_.bl, left, bottom); uv(quad_.br, right, bottom); uv(quad_.tl, left, top); uv(quad_.tr, right, top);
    }
    auto swapUV = [](SpriteVertex& a, SpriteVertex& b) { std::swap(a.u, b.u); std::swap(a.v, b.v); };
    // Texture coordinates are exchanged and the corners stay put, since the offset was mirrored
    // above. They are already assigned by picture corner, so this works for turned frames too.
    if (flipX_) { swapUV(quad_.bl, quad_.br); swapUV(quad_.tl, quad_.tr); }
    if (flipY_) { swapUV(quad_.bl, quad_.tl); swapUV(quad_.br, quad_.tr); }
}

// Colour is refreshed on each call, so colour or opacity changes need no updateQuad.
const SpriteQuad& Sprite::getQuad() {
    Color4B c(getDisplayedColor(), getDisplayedOpacity());
    quad_.bl.color = quad_.br.color = quad_.tl.color = quad_.tr.color = c;
    return quad_;
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (!frame_) return;
    const SpriteQuad& q = getQuad();
    DrawRecord r = renderer.blankRecord();
    r.kind = DrawRecord::Kind::Quad;
    r.node = this;
    r.what = frame_->getTexture()->getPath();
    r.frame = frame_->getName();
    r.color = q.bl.color;
    r.globalZ = getGlobalZOrder();
    // Corners in order around the outline, so top right comes before top left.
    r.points = {nodeToWorld.apply({q.bl.x, q.bl.y}), nodeToWorld.apply({q.br.x, q.br.y}),
                nodeToWorld.apply({q.tr.x, q.tr.y}), nodeToWorld.apply({q.tl.x, q.tl.y})};
    r.texRect = frame_->getRect();
    r.flipX = flipX_;
    r.flipY = flipY_;
    r.rotated = frame_->isRotated();
    r.program = program_ ? program_->getName() : "";
    renderer.record(std::move(r));
}

} // namespace eng
