#pragma once
// Waits: an interval that changes nothing, used to space the members of a sequence.
#include "eng/ActionInterval.h"

namespace eng {

class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    explicit DelayTime(float duration) : ActionInterval(duration) {}
    void update(float) override {}
    DelayTime* clone() const override;
};

} // namespace eng
