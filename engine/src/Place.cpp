/*
 * Moves the target node to a stored position in one step, without interpolation.
 */
#include "eng/Place.h"

#include "eng/Node.h"

namespace eng {

Place* Place::create(const Vec2& position) { return makeAutoreleased<Place>(position); }

Place* Place::clone() const { return create(position_); }

void Place::execute() { target_->setPosition(position_); }

} // namespace eng
