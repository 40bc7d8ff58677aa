#pragma once
// How wide a character is and how tall a line is, for a font name and size.
//
// Labels measure through the installed metrics only, so the backend decides what a font
// looks like: the headless default is a fixed formula (exact numbers in tests), a
// windowed backend installs metrics of real font files. Main thread only.
#include <memory>
#include <string>

namespace eng {

class FontMetrics {
public:
    // Larger sizes (server markup can ask for up to 2^31) are not asked of a font
    // engine: metrics fall back to the formula and text is drawn at this size.
    static constexpr float kMaxFontSize = 4096;

    virtual ~FontMetrics() = default;
    // Horizontal advance of one code point, in points.
    virtual float advance(const std::string& font, float size, char32_t cp) = 0;
    // Distance between the tops of two lines, in points.
    virtual float lineHeight(const std::string& font, float size) = 0;

    // The metrics every label measures with; the headless default until a backend
    // installs its own. Installing null puts the default back (as an engine reset does).
    static FontMetrics& current();
    static void install(std::unique_ptr<FontMetrics> metrics);
};

} // namespace eng
