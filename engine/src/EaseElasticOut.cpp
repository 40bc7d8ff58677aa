/*
 * Wraps an interval action and feeds it reshaped time, so that it shoots past its end and swings
 * back. The wrapper takes its duration from the inner action and forwards start, update and stop
 * to it.
 */
#include "eng/EaseElasticOut.h"

#include <cmath>
#include <numbers>

#include "eng/Log.h"

namespace eng {

EaseElasticOut* EaseElasticOut::create(ActionInterval* inner, float period) {
    if (!inner) {
        log("EaseElasticOut: no action to ease");
        return nullptr;
    }
    // A period of zero or less is replaced, because curve divides by it.
    return makeAutoreleased<EaseElasticOut>(inner, period > 0 ? period : kDefaultPeriod);
}

EaseElasticOut::EaseElasticOut(ActionInterval* inner, float period)
    : ActionInterval(inner->getDuration()), inner_(inner), period_(period) {}

float EaseElasticOut::curve(float t, float period) {
    // The ends are returned exactly: with period 0.3 the formula would give about 1.0005 at t = 1.
    // In between it overshoots, reaching about 1.35 at t = 0.15.
    if (t == 0.0f || t == 1.0f) return t;
    const double p = period;
    return static_cast<float>(std::pow(2.0, -10.0 * t) * std::sin((t - p / 4) * 2 * std::numbers::pi / p) + 1.0);
}

void EaseElasticOut::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void EaseElasticOut::update(float t) { inner_->update(curve(t, period_)); }

void EaseElasticOut::stop() {
    inner_->stop();
    ActionInterval::stop();
}

EaseElasticOut* EaseElasticOut::clone() const { return create(inner_->clone(), period_); }

} // namespace eng
