#pragma once
// An action of known length: the base of intervals, instants and the groups that
// combine them (engine/doc/actions.md has the timing rules).
//
// A group has to know how much of a pass a finished member did not need, so that the
// next member gets that time in the same pass; advance() answers it.
#include "eng/Action.h"

namespace eng {

class FiniteTimeAction : public Action {
public:
    // An interval ends in the pass where its elapsed time reaches duration - this.
    static constexpr double kEndTolerance = 1e-6;

    float getDuration() const { return duration_; }
    // Moves the action on by dt. Once it is done, returns the part of dt it did not
    // need (0 while it still runs).
    virtual float advance(float dt) = 0;
    void step(float dt) final { advance(dt); }
    // An autoreleased copy with the same parameters, not started and untagged.
    FiniteTimeAction* clone() const override = 0;

protected:
    explicit FiniteTimeAction(float duration);
    float duration_;
};

} // namespace eng
