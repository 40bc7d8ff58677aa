#pragma once
// Runs actions one after another. Time left over when a member ends goes to the next
// member in the same pass, so a sequence keeps the pace of its total duration; an
// instant member acts in the pass that reaches it. The first member starts with the
// sequence, each later one when it is reached (so it reads the target as the earlier
// members left it).
//
// A member may stop the sequence (a call that removes the target) or start it again
// (a call that runs this very sequence once more); the running pass then stops at once.
#include <initializer_list>
#include <vector>

#include "eng/FiniteTimeAction.h"
#include "eng/Ref.h"

namespace eng {

class Sequence : public FiniteTimeAction {
public:
    // Null (and a log line) when the list holds a null action.
    static Sequence* create(std::initializer_list<FiniteTimeAction*> actions);
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    explicit Sequence(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    float advance(float dt) override;
    bool isDone() const override { return current_ >= actions_.size(); }
    void stop() override;
    Sequence* clone() const override;

private:
    std::vector<RefPtr<FiniteTimeAction>> actions_;
    size_t current_ = 0;
    bool currentStarted_ = false;
    unsigned runs_ = 0;  // counts starts, so a pass sees a restart made inside it
};

} // namespace eng
