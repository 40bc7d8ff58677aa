/*
 * Builds an autoreleased root node sized to the visible area as it is during init; later size
 * changes are not followed here.
 */
#include "eng/Scene.h"

#include "eng/Director.h"

namespace eng {

Scene* Scene::create() {
    auto* s = new Scene;
    if (!s->init()) { delete s; return nullptr; }
    s->autorelease();
    return s;
}

bool Scene::init() {
    if (!Node::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

} // namespace eng
