#pragma once
// An action without duration: it acts once, in the pass that reaches it (the first
// pass after its start when run alone, the reaching pass inside a group), and hands
// the whole of that pass's time on.
#include "eng/FiniteTimeAction.h"

namespace eng {

class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    float advance(float dt) override;
    bool isDone() const override { return done_; }
    ActionInstant* clone() const override = 0;

protected:
    ActionInstant() : FiniteTimeAction(0) {}
    // The one act. It may remove the target or stop this action.
    virtual void execute() = 0;

private:
    bool done_ = false;
};

} // namespace eng
