#pragma once
// Puts the target at a position at once.
#include "eng/ActionInstant.h"
#include "eng/Geometry.h"

namespace eng {

class Place : public ActionInstant {
public:
    static Place* create(const Vec2& position);
    explicit Place(const Vec2& position) : position_(position) {}
    Place* clone() const override;

protected:
    void execute() override;

private:
    Vec2 position_;
};

} // namespace eng
