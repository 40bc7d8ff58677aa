#include "eng/FiniteTimeAction.h"

namespace eng {

// A negative length would make "elapsed >= duration" true before any time passed.
FiniteTimeAction::FiniteTimeAction(float duration) : duration_(duration > 0 ? duration : 0) {}

} // namespace eng
