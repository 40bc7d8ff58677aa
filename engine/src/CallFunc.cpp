/*
 * Runs a stored callable when the action executes; an empty one does nothing.
 */
#include "eng/CallFunc.h"

namespace eng {

CallFunc* CallFunc::create(Fn fn) { return makeAutoreleased<CallFunc>(std::move(fn)); }

CallFunc* CallFunc::clone() const { return create(fn_); }

void CallFunc::execute() {
    if (fn_) fn_();
}

} // namespace eng
