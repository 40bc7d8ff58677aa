/*
 * Makes the target invisible in one step; with no settings to copy, a clone is a new one.
 */
#include "eng/Hide.h"

#include "eng/Node.h"

namespace eng {

Hide* Hide::create() { return makeAutoreleased<Hide>(); }

Hide* Hide::clone() const { return create(); }

void Hide::execute() { target_->setVisible(false); }

} // namespace eng
