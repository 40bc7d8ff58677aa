#pragma once
// Metrics of real font files, read with FreeType.
//
// A font name resolves through the FontTable. A file that FreeType cannot open is
// logged once and measured with the default file instead; when that fails too, the
// headless formula answers, so layout never stops. Advances are unhinted (linear) and
// cached per face, size and code point; an outline adds nothing.
#include <memory>

#include "eng/FontMetrics.h"

namespace eng {

class FreeTypeFontMetrics : public FontMetrics {
public:
    // Null plus a log line when FreeType cannot start.
    static std::unique_ptr<FreeTypeFontMetrics> create();
    ~FreeTypeFontMetrics() override;

    float advance(const std::string& font, float size, char32_t cp) override;
    float lineHeight(const std::string& font, float size) override;

    // Faces opened so far (tests and diagnostics).
    size_t openFaceCount() const;

    struct Impl;

private:
    explicit FreeTypeFontMetrics(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
