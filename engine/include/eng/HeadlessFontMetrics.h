#pragma once
// Deterministic metrics: every font measures by the same formula unless a test
// overrides its factors.
//   advance     = 0.5 x size for U+0020..U+007E, 1.0 x size for every other code point
//   line height = 1.25 x size  (size 20 gives the 25-point line of the rich text)
#include <string>
#include <unordered_map>

#include "eng/FontMetrics.h"

namespace eng {

class HeadlessFontMetrics : public FontMetrics {
public:
    struct Factors {
        float narrow = 0.5f;  // printable ASCII
        float wide = 1.0f;    // everything else
        float line = 1.25f;
    };

    float advance(const std::string& font, float size, char32_t cp) override;
    float lineHeight(const std::string& font, float size) override;

    // Overrides the factors of one font. The key is the font's family
    // (FontTable::familyOf), so "X" and "fonts/X.ttf" share an override.
    void setFactors(const std::string& font, const Factors& f);
    void clearOverrides() { overrides_.clear(); }

private:
    const Factors& factorsFor(const std::string& font) const;
    std::unordered_map<std::string, Factors> overrides_;
};

} // namespace eng
