/*
 * Detaches the target from its parent, handing on the cleanup flag stored at creation.
 */
#include "eng/RemoveSelf.h"

#include "eng/Node.h"

namespace eng {

RemoveSelf* RemoveSelf::create(bool cleanup) { return makeAutoreleased<RemoveSelf>(cleanup); }

RemoveSelf* RemoveSelf::clone() const { return create(cleanup_); }

void RemoveSelf::execute() { target_->removeFromParentAndCleanup(cleanup_); }

} // namespace eng
