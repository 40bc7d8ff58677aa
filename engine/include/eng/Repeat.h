#pragma once
// Runs an action a number of times in a row, restarting it from the target's state
// each time; time left over at the end of one round starts the next in the same pass.
#include "eng/FiniteTimeAction.h"
#include "eng/Ref.h"

namespace eng {

class Repeat : public FiniteTimeAction {
public:
    // Null (and a log line) when inner is null.
    static Repeat* create(FiniteTimeAction* inner, unsigned times);
    Repeat(FiniteTimeAction* inner, unsigned times);

    void startWithTarget(Node* target) override;
    float advance(float dt) override;
    bool isDone() const override { return done_ >= times_; }
    void stop() override;
    Repeat* clone() const override;

private:
    RefPtr<FiniteTimeAction> inner_;
    unsigned times_;
    unsigned done_ = 0;  // rounds finished
    bool innerStarted_ = false;
    unsigned runs_ = 0;  // counts starts, so a pass sees a restart made inside it
};

} // namespace eng
