#pragma once
// Runs an action again and again until stopped, restarting it from the target's state
// each round; time left over at the end of a round goes to the next in the same pass.
// An inner action that takes no time runs once per pass.
#include "eng/Action.h"
#include "eng/Ref.h"

namespace eng {

class FiniteTimeAction;

class RepeatForever : public Action {
public:
    // Null (and a log line) when inner is null.
    static RepeatForever* create(FiniteTimeAction* inner);
    explicit RepeatForever(FiniteTimeAction* inner);
    ~RepeatForever() override;

    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    void stop() override;
    RepeatForever* clone() const override;
    FiniteTimeAction* getInner() const { return inner_.get(); }

private:
    RefPtr<FiniteTimeAction> inner_;
    bool innerStarted_ = false;
    unsigned runs_ = 0;  // counts starts, so a pass sees a restart made inside it
};

} // namespace eng
