#pragma once
// Hides the target (sets it invisible) at once.
#include "eng/ActionInstant.h"

namespace eng {

class Hide : public ActionInstant {
public:
    static Hide* create();
    Hide* clone() const override;

protected:
    void execute() override;
};

} // namespace eng
