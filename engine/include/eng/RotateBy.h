#pragma once
// Turns the target by an angle (degrees, clockwise; any size, no shortening) from
// its rotation at the start.
#include "eng/ActionInterval.h"

namespace eng {

class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float degrees);
    RotateBy(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;

private:
    float by_;
    float start_ = 0;
};

} // namespace eng
