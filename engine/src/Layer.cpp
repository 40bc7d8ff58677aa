/*
 * Makes a node that starts at the director's visible size and scales and turns about its middle,
 * while its position still names its corner.
 */
#include "eng/Layer.h"

#include "eng/Director.h"

namespace eng {

Layer* Layer::create() {
    auto* l = new Layer;
    if (!l->init()) { delete l; return nullptr; }
    l->autorelease();
    return l;
}

bool Layer::init() {
    if (!Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

} // namespace eng
