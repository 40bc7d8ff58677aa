#pragma once
// Fades the target's opacity from where it is at the start up to full opacity (255).
#include "eng/FadeTo.h"

namespace eng {

class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    explicit FadeIn(float duration) : FadeTo(duration, 255) {}
    FadeIn* clone() const override;
};

} // namespace eng
