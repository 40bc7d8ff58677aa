/*
 * Runs a stored callable with the action's target; an empty one is skipped.
 */
#include "eng/CallFuncN.h"

namespace eng {

CallFuncN* CallFuncN::create(Fn fn) { return makeAutoreleased<CallFuncN>(std::move(fn)); }

CallFuncN* CallFuncN::clone() const { return create(fn_); }

void CallFuncN::execute() {
    if (fn_) fn_(target_);
}

} // namespace eng
