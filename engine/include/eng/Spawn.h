#pragma once
// Runs actions side by side, all started together; it lasts as long as its longest
// member and hands on the time that member did not need. A member may stop or restart
// the group from inside a pass, as in a sequence.
#include <initializer_list>
#include <vector>

#include "eng/FiniteTimeAction.h"
#include "eng/Ref.h"

namespace eng {

class Spawn : public FiniteTimeAction {
public:
    // Null (and a log line) when the list holds a null action.
    static Spawn* create(std::initializer_list<FiniteTimeAction*> actions);
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    explicit Spawn(const std::vector<FiniteTimeAction*>& actions);

    void startWithTarget(Node* target) override;
    float advance(float dt) override;
    bool isDone() const override { return running_ == 0; }
    void stop() override;
    Spawn* clone() const override;

private:
    struct Member {
        RefPtr<FiniteTimeAction> action;
        bool running;
    };
    std::vector<Member> members_;
    size_t running_ = 0;
    unsigned runs_ = 0;  // counts starts, so a pass sees a restart made inside it
};

} // namespace eng
