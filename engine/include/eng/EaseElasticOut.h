#pragma once
// Runs an interval through the elastic-out curve
//   f(t) = 2^(-10 t) * sin((t - p/4) * 2 pi / p) + 1,  p = period (0.3 by default),
// with f(0) = 0 and f(1) = 1 exactly, so the eased action still ends on its end
// value. Between the two the curve overshoots and settles, like a spring.
#include "eng/ActionInterval.h"
#include "eng/Ref.h"

namespace eng {

class EaseElasticOut : public ActionInterval {
public:
    static constexpr float kDefaultPeriod = 0.3f;

    // Null (and a log line) when inner is null.
    static EaseElasticOut* create(ActionInterval* inner, float period = kDefaultPeriod);
    EaseElasticOut(ActionInterval* inner, float period);
    static float curve(float t, float period = kDefaultPeriod);

    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;
    EaseElasticOut* clone() const override;
    ActionInterval* getInner() const { return inner_.get(); }

private:
    RefPtr<ActionInterval> inner_;
    float period_;
};

} // namespace eng
