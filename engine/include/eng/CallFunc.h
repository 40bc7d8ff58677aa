#pragma once
// Calls a function at once. The function may remove the target or stop this action:
// the action pass holds the target and the running action until the step returns.
#include <functional>

#include "eng/ActionInstant.h"

namespace eng {

class CallFunc : public ActionInstant {
public:
    using Fn = std::function<void()>;
    static CallFunc* create(Fn fn);
    explicit CallFunc(Fn fn) : fn_(std::move(fn)) {}
    CallFunc* clone() const override;

protected:
    void execute() override;

private:
    Fn fn_;
};

} // namespace eng
