/*
 * Scales a node from the scale it has at start time to a fixed target, each axis on its own.
 */
#include "eng/ScaleTo.h"

#include "eng/Node.h"

namespace eng {

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return makeAutoreleased<ScaleTo>(duration, scaleX, scaleY);
}

ScaleTo::ScaleTo(float duration, float scaleX, float scaleY) : ActionInterval(duration), toX_(scaleX), toY_(scaleY) {}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at start and not in the constructor, so the action begins from whatever scale the node
    // has when it runs.
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}

void ScaleTo::update(float t) {
    target_->setScaleX(lerp(startX_, toX_, t));
    target_->setScaleY(lerp(startY_, toY_, t));
}

ScaleTo* ScaleTo::clone() const { return create(duration_, toX_, toY_); }

} // namespace eng
