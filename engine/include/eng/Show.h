#pragma once
// Shows the target (sets it visible) at once.
#include "eng/ActionInstant.h"

namespace eng {

class Show : public ActionInstant {
public:
    static Show* create();
    Show* clone() const override;

protected:
    void execute() override;
};

} // namespace eng
