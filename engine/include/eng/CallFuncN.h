#pragma once
// Calls a function with the target at once. The function may remove the target
// (the usual last member of a sequence): the action pass holds the target and the
// running action until the step returns.
#include <functional>

#include "eng/ActionInstant.h"

namespace eng {

class CallFuncN : public ActionInstant {
public:
    using Fn = std::function<void(Node*)>;
    static CallFuncN* create(Fn fn);
    explicit CallFuncN(Fn fn) : fn_(std::move(fn)) {}
    CallFuncN* clone() const override;

protected:
    void execute() override;

private:
    Fn fn_;
};

} // namespace eng
