/*
 * Creates and clones a timed action that carries only a duration.
 */
#include "eng/DelayTime.h"

namespace eng {

DelayTime* DelayTime::create(float duration) { return makeAutoreleased<DelayTime>(duration); }

DelayTime* DelayTime::clone() const { return create(duration_); }

} // namespace eng
