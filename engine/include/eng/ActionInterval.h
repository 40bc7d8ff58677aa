#pragma once
// An action spread over its duration. The first step is the action pass after the
// start; every pass adds its dt. In the pass where the elapsed time reaches
// duration - 1e-6 s the action applies update(1), so it lands exactly on its end
// value, and is done. A duration of 0 ends in its first pass.
#include "eng/FiniteTimeAction.h"
#include "eng/Geometry.h"

namespace eng {

class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    float advance(float dt) override;
    bool isDone() const override { return done_; }
    // Applies progress t: 0 at the start, 1 at the end. Easings may pass values
    // outside [0, 1] between the two.
    virtual void update(float t) = 0;
    float getElapsed() const { return static_cast<float>(elapsed_); }
    ActionInterval* clone() const override = 0;

protected:
    explicit ActionInterval(float duration) : FiniteTimeAction(duration) {}
    // Exact at t = 1, so that an action ends on b and not on a + (b - a).
    static float lerp(float a, float b, float t) { return t == 1.0f ? b : a + (b - a) * t; }
    static Vec2 lerp(Vec2 a, Vec2 b, float t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

private:
    double elapsed_ = 0;  // double: long intervals of 1/60 s steps must not drift
    bool done_ = false;
};

} // namespace eng
