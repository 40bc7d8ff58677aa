/*
 * Creates autoreleased objects that are built from an int.
 */
#include "eng/RefInt.h"

namespace eng {

RefInt* RefInt::create(int v) { return makeAutoreleased<RefInt>(v); }

} // namespace eng
