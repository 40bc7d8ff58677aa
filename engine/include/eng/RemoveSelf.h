#pragma once
// Removes the target from its parent at once, with clean-up by default (which stops
// the target's actions, this one and its sequence included). The target lives on
// until the action pass that runs this ends; it dies then unless someone else holds it.
#include "eng/ActionInstant.h"

namespace eng {

class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool cleanup = true);
    explicit RemoveSelf(bool cleanup) : cleanup_(cleanup) {}
    RemoveSelf* clone() const override;

protected:
    void execute() override;

private:
    bool cleanup_;
};

} // namespace eng
