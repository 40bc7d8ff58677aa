/*
 * Builds autoreleased fades; a clone takes over the duration and no progress.
 */
#include "eng/FadeIn.h"

namespace eng {

FadeIn* FadeIn::create(float duration) { return makeAutoreleased<FadeIn>(duration); }

FadeIn* FadeIn::clone() const { return create(duration_); }

} // namespace eng
