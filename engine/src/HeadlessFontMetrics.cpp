/*
 * Estimates text sizes as a factor times the font size, without opening a font file; factors can
 * be overridden per family.
 */
#include "eng/HeadlessFontMetrics.h"

#include "eng/FontTable.h"

namespace eng {

const HeadlessFontMetrics::Factors& HeadlessFontMetrics::factorsFor(const std::string& font) const {
    static const Factors kDefault;
    if (overrides_.empty()) return kDefault;
    // Reduced to the family, as in setFactors, so "fonts/Foo.ttf" and "Foo" find the same
    // override.
    auto it = overrides_.find(FontTable::familyOf(font));
    return it == overrides_.end() ? kDefault : it->second;
}

float HeadlessFontMetrics::advance(const std::string& font, float size, char32_t cp) {
    const Factors& f = factorsFor(font);
    // Printable ASCII is narrow and the rest wide; a factor of 0.5 at size 20 gives 10.
    return (cp >= 0x20 && cp <= 0x7E ? f.narrow : f.wide) * size;
}

float HeadlessFontMetrics::lineHeight(const std::string& font, float size) { return factorsFor(font).line * size; }

void HeadlessFontMetrics::setFactors(const std::string& font, const Factors& f) {
    overrides_[FontTable::familyOf(font)] = f;
}

} // namespace eng
