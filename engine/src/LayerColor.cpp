/*
 * Fills a rectangle of one colour by handing the renderer a fill record. Creation and init end in
 * the three-argument initWithColor, which splits the colour: red, green and blue become the node's
 * colour and alpha its opacity. draw() joins them again after the parents' cascading has been
 * applied.
 */
#include "eng/LayerColor.h"

#include "eng/Director.h"
#include "eng/Renderer.h"

namespace eng {

LayerColor* LayerColor::create() { return create(Color4B(0, 0, 0, 0)); }

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = new LayerColor;
    if (!l->initWithColor(color)) { delete l; return nullptr; }
    l->autorelease();
    return l;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor;
    if (!l->initWithColor(color, width, height)) { delete l; return nullptr; }
    l->autorelease();
    return l;
}

bool LayerColor::init() { return initWithColor(Color4B(0, 0, 0, 0)); }

bool LayerColor::initWithColor(const Color4B& color) {
    Size s = Director::getInstance()->getVisibleSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    if (!Layer::init()) return false;
    setColor(Color3B(color.r, color.g, color.b));
    setOpacity(color.a);
    // Must follow Layer::init(), which sets the visible size and would overwrite this one.
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    DrawRecord r;
    r.kind = DrawRecord::Kind::Fill;
    r.node = this;
    r.worldRect = nodeToWorld.applyRect(Rect(0, 0, getContentSize().width, getContentSize().height));
    // The displayed values, not the own ones: alpha 128 under a cascading parent of opacity 128 is
    // recorded as 64.
    Color3B c = getDisplayedColor();
    r.color = Color4B(c.r, c.g, c.b, getDisplayedOpacity());
    r.globalZ = getGlobalZOrder();
    renderer.record(std::move(r));
}

} // namespace eng
