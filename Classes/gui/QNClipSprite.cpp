/*
 * Shows part of a picture by bracketing its drawing with two custom commands given to the renderer
 * in visit. The first command's callback saves the scissor in force and sets a narrower one
 * computed from the node's scale, position and percent; the second puts the saved one back. The
 * saved scissor lives in the node itself, so the two callbacks must run as a pair, in that order,
 * around the child picture.
 */
#include "gui/QNClipSprite.h"

#include "eng/Director.h"
#include "eng/Renderer.h"
#include "eng/View.h"

QNClipSprite* QNClipSprite::nodeWithSprite(eng::Sprite* s) {
    if (!s) return nullptr;
    auto* node = new QNClipSprite;
    if (!node->initWithSprite(s)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

QNClipSprite* QNClipSprite::nodeWithSprite(eng::Scale9Sprite* s, int width, int height) {
    if (!s) return nullptr;
    auto* node = new QNClipSprite;
    if (!node->initWithSprite(s, width, height)) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool QNClipSprite::initWithSprite(eng::Sprite* s) {
    if (!init()) return false;
    sprite = s;
    // The cast drops the fraction: a picture 99.8 wide is clipped as 99.
    clipWidth = static_cast<int32_t>(s->getContentSize().width);
    clipHeight = static_cast<int32_t>(s->getContentSize().height);
    s->setAnchorPoint(eng::Vec2(0, 0));
    s->setPosition(eng::Vec2(0, 0));
    addChild(s);
    return true;
}

bool QNClipSprite::initWithSprite(eng::Scale9Sprite* s, int width, int height) {
    if (!init()) return false;
    scale9Sprite = s;
    clipWidth = width;
    clipHeight = height;
    s->setPreferredSize(eng::Size(static_cast<float>(width), static_cast<float>(height)));
    s->setAnchorPoint(eng::Vec2(0, 0));
    s->setPosition(eng::Vec2(0, 0));
    addChild(s);
    return true;
}

void QNClipSprite::setPercent(int p) { percent = p < 0 ? 0 : p; }

eng::Rect QNClipSprite::getViewRect() const {
    eng::Vec2 origin = convertToWorldSpace(eng::Vec2(0, 0));
    float sx = getScaleX(), sy = getScaleY();
    for (const eng::Node* p = getParent(); p; p = p->getParent()) {
        sx *= p->getScaleX();
        sy *= p->getScaleY();
    }
    // A mirrored picture extends to the left of its origin. With clipWidth 200 and sx -0.5 the
    // origin moves by -100 and the width becomes 100, so the rectangle keeps a positive extent.
    if (sx < 0) {
        origin.x += static_cast<float>(clipWidth) * sx;
        sx = -sx;
    }
    if (sy < 0) {
        origin.y += static_cast<float>(clipHeight) * sy;
        sy = -sy;
    }
    return eng::Rect(origin.x, origin.y, static_cast<float>(clipWidth) * sx, static_cast<float>(clipHeight) * sy);
}

void QNClipSprite::visit(eng::Renderer& renderer, const eng::AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!isVisible()) return;
    beforeDraw(renderer);
    Node::visit(renderer, parentToWorld, parentOpacity);
    afterDraw(renderer);
}

void QNClipSprite::beforeDraw(eng::Renderer& renderer) {
    renderer.addCustomCommand(this, getGlobalZOrder(), getNodeToWorldTransform(), [this] { onBeforeDraw(); });
}

void QNClipSprite::onBeforeDraw() {
    eng::View* view = eng::Director::getInstance()->getView();
    enclosingOn_ = view->isScissorEnabled();
    enclosing_ = view->getScissorRect();
    eng::Rect r = getViewRect();
    // Only the width is scaled: 200 on screen at 25 percent gives 50. Above 100 percent the
    // rectangle just reaches past the picture, which then shows whole.
    eng::Rect mine(r.origin.x, r.origin.y, r.size.width * static_cast<float>(percent) / 100.0f, r.size.height);
    // Without the intersection, a bar partly scrolled out of a list would be drawn outside the
    // list's scissor.
    if (enclosingOn_) mine = mine.intersection(enclosing_);
    view->setScissorInPoints(mine.origin.x, mine.origin.y, mine.size.width, mine.size.height);
    view->enableScissor(true);
}

void QNClipSprite::afterDraw(eng::Renderer& renderer) {
    renderer.addCustomCommand(this, getGlobalZOrder(), getNodeToWorldTransform(), [this] { onAfterDraw(); });
}

void QNClipSprite::onAfterDraw() {
    eng::View* view = eng::Director::getInstance()->getView();
    // The rectangle matters only if a scissor was on before; otherwise switching the scissor off
    // is enough.
    if (enclosingOn_) view->setScissorInPoints(enclosing_.origin.x, enclosing_.origin.y, enclosing_.size.width,
                                               enclosing_.size.height);
    view->enableScissor(enclosingOn_);
}
