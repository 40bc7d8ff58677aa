#pragma once
// Moves the target in a straight line from where it is at the start to a point.
#include "eng/ActionInterval.h"

namespace eng {

class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;

protected:
    Vec2 to_;
    Vec2 start_;
    Vec2 end_;
};

} // namespace eng
