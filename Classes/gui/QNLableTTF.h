#pragma once
// The client's text label: the engine label with a solid background colour painted
// behind the text over the whole content size. Every text run of a RichText is one,
// which is how the markup's background colour reaches the screen.
#include <string>

#include "eng/Color4F.h"
#include "eng/Label.h"

class QNLableTTF : public eng::Label {
public:
    // A system-font label, aligned left and top, sized by its text.
    static QNLableTTF* create(const std::string& text, const std::string& fontName, float size);
    // Null (with the engine's log line) when the font file is missing or refused.
    static QNLableTTF* create(const eng::TTFConfig& config, const std::string& text);
    // Null when the bitmap-font file is refused; no wrapping.
    static QNLableTTF* createWithBMFont(const std::string& fontFile, const std::string& text);

    // Channels 0..1; (0, 0, 0, 0), the start value, paints nothing visible. Takes effect
    // at the next drawing, over whatever content size the label has then.
    void setBgColor(const eng::Color4F& color) { bgColor_ = color; }
    const eng::Color4F& getBgColor() const { return bgColor_; }

    // One custom command: the background fill under the text, with the label's transform.
    void draw(eng::Renderer& renderer, const eng::AffineTransform& nodeToWorld) override;

private:
    eng::Color4F bgColor_;
};
