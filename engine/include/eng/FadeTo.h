#pragma once
// Changes the target's opacity, and nothing else, from its opacity at the start to a
// value (0-255, rounded to the nearest step). Visibility is left alone: a node
// fading out still counts as visible, even at opacity 0.
#include <cstdint>

#include "eng/ActionInterval.h"

namespace eng {

class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

private:
    uint8_t to_;
    float start_ = 255;
};

} // namespace eng
