#pragma once
// Fades the target's opacity from where it is at the start down to opacity 0.
#include "eng/FadeTo.h"

namespace eng {

class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    explicit FadeOut(float duration) : FadeTo(duration, 0) {}
    FadeOut* clone() const override;
};

} // namespace eng
