/*
 * Creates autoreleased objects, moving the given string into them.
 */
#include "eng/RefString.h"

namespace eng {

RefString* RefString::create(std::string s) { return makeAutoreleased<RefString>(std::move(s)); }

} // namespace eng
