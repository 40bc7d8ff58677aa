#pragma once
// Scales the target from its scale at the start to a uniform or per-axis scale.
// It sets the x and y scales one by one, never the uniform setter, so a node that
// treats setScale(float) as "its base scale" keeps that base while it springs.
#include "eng/ActionInterval.h"

namespace eng {

class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

private:
    float toX_, toY_;
    float startX_ = 1, startY_ = 1;
};

} // namespace eng
