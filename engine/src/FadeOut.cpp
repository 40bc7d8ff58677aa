/*
 * Builds autoreleased fades; a clone takes over the duration and no progress.
 */
#include "eng/FadeOut.h"

namespace eng {

FadeOut* FadeOut::create(float duration) { return makeAutoreleased<FadeOut>(duration); }

FadeOut* FadeOut::clone() const { return create(duration_); }

} // namespace eng
