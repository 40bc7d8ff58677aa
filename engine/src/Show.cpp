/*
 * Instant action that makes its target visible, with no settings to copy.
 */
#include "eng/Show.h"

#include "eng/Node.h"

namespace eng {

Show* Show::create() { return makeAutoreleased<Show>(); }

Show* Show::clone() const { return create(); }

void Show::execute() { target_->setVisible(true); }

} // namespace eng
