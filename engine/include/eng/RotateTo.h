#pragma once
// Turns the target to an absolute angle (degrees, clockwise) the shorter way round;
// a half turn either way goes the positive way. It ends on the asked angle itself,
// not on an equivalent one, and a duration of 0 sets it in the first pass.
#include "eng/ActionInterval.h"

namespace eng {

class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float degrees);
    RotateTo(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateTo* clone() const override;

private:
    float to_;
    float start_ = 0;
    float turn_ = 0;  // signed, in (-180, 180]
};

} // namespace eng
