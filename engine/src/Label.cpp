/*
 * Lays out text in lines and records it for drawing, using either a bitmap font or the shared
 * FontMetrics. The three create methods lead through their init to initCommon, and setString
 * decodes the text and calls layout(). Layout measures code points, breaks lines, places them and
 * sets the node's content size. Changes to text, dimensions, width limit or alignment run it
 * again, so lines_ and the size stay in step with them.
 */
#include "eng/Label.h"

#include <algorithm>
#include <cmath>

#include "eng/BMFont.h"
#include "eng/FileUtils.h"
#include "eng/FontMetrics.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/Utf8.h"

namespace eng {
namespace {
template <class Init>
Label* make(Init&& init) {
    auto* l = new Label;
    // A label whose init fails is deleted here, before the autorelease pool knows of it.
    if (!init(*l)) {
        delete l;
        return nullptr;
    }
    l->autorelease();
    return l;
}

// Multiplies two channels where 255 stands for one: 128 and 128 give 64, and 255 leaves the other
// value unchanged.
uint8_t scale(uint8_t a, uint8_t b) { return static_cast<uint8_t>(unsigned(a) * b / 255); }
} // namespace

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment align, int maxLineWidth) {
    return make([&](Label& l) { return l.initWithTTF(config, text, align, maxLineWidth); });
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    return make([&](Label& l) { return l.initWithSystemFont(text, fontName, fontSize, dimensions, hAlign, vAlign); });
}

Label* Label::createWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment align,
                               int maxLineWidth, const Vec2& imageOffset) {
    return make([&](Label& l) { return l.initWithBMFont(fntFile, text, align, maxLineWidth, imageOffset); });
}

Label::Label() { setAnchorPoint(Vec2(0.5f, 0.5f)); }
Label::~Label() = default;

bool Label::initWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment align, int maxLineWidth) {
    // The negated comparison also catches NaN.
    if (!(config.fontSize > 0) || !std::isfinite(config.fontSize)) {
        log("Label: font size %g of %s is not above 0", static_cast<double>(config.fontSize), config.fontFilePath.c_str());
        return false;
    }
    if (!FileUtils::getInstance()->isFileExist(config.fontFilePath)) {
        log("Label: font file %s not found", config.fontFilePath.c_str());
        return false;
    }
    type_ = Type::TTF;
    ttf_ = config;
    fontName_ = config.fontFilePath;
    fontSize_ = config.fontSize;
    outlineSize_ = std::max(0, config.outlineSize);
    return initCommon(text, align, TextVAlignment::Top, static_cast<float>(maxLineWidth));
}

bool Label::initWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                               const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign) {
    type_ = Type::SystemFont;
    fontName_ = fontName;
    // Unlike the TTF path, a bad size does not fail here; it becomes 0.
    fontSize_ = fontSize > 0 && std::isfinite(fontSize) ? fontSize : 0;
    // A negative or NaN side becomes 0, which means no fixed size.
    dimensions_ = Size(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
    return initCommon(text, hAlign, vAlign, 0);
}

bool Label::initWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment align,
                           int maxLineWidth, const Vec2& imageOffset) {
    // Once set, bmfont_ makes the measuring below use the bitmap font instead of FontMetrics.
    bmfont_ = BMFont::load(fntFile);
    if (!bmfont_) return false;  // load() logged why
    type_ = Type::BMFont;
    fontName_ = fntFile;
    fontSize_ = static_cast<float>(bmfont_->getSize());
    imageOffset_ = imageOffset;
    return initCommon(text, align, TextVAlignment::Top, static_cast<float>(maxLineWidth));
}

// Font, size and dimensions must be set before this call, since it ends with the first layout.
bool Label::initCommon(const std::string& text, TextHAlignment h, TextVAlignment v, float maxLineWidth) {
    if (!Node::init()) return false;
    hAlign_ = h;
    vAlign_ = v;
    maxLineWidth_ = std::max(0.0f, maxLineWidth);
    // Comes last because the layout it starts reads the alignment and the width limit.
    setString(text);
    return true;
}

void Label::setString(const std::string& text) {
    text_ = text;
    codePoints_ = utf8::decode(text_);
    layout();
}

// No new layout: the outline plays no part in measuring.
void Label::enableOutline(const Color4B& c, int width) {
    outlineColor_ = c;
    outlineSize_ = std::max(0, width);
}

void Label::setDimensions(float width, float height) {
    dimensions_ = Size(std::max(0.0f, width), std::max(0.0f, height));
    layout();
}

void Label::setMaxLineWidth(float width) {
    maxLineWidth_ = std::max(0.0f, width);
    layout();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlign_ = h;
    vAlign_ = v;
    layout();
}

float Label::advanceOf(char32_t prev, char32_t cp) const {
    if (bmfont_) {
        // A character the bitmap font lacks has no picture and takes no room.
        const BMFont::Glyph* g = bmfont_->glyph(cp);
        // A prev of 0 marks the start of a line, where there is nothing to kern against.
        return g ? static_cast<float>(g->xadvance + (prev ? bmfont_->kerning(prev, cp) : 0)) : 0.0f;
    }
    return FontMetrics::current().advance(fontName_, fontSize_, cp);
}

void Label::layout() {
    lineHeight_ = bmfont_ ? static_cast<float>(bmfont_->getLineHeight())
                          : FontMetrics::current().lineHeight(fontName_, fontSize_);
    // A fixed width takes precedence over the line limit; if both are 0, just newlines break
    // lines.
    float limit = dimensions_.width > 0 ? dimensions_.width : maxLineWidth_;

    lines_.clear();
    if (!codePoints_.empty()) {
        Line cur;
        char32_t prev = 0;
        for (char32_t cp : codePoints_) {
            if (cp == U'\n') {
                // The line is stored even when empty, so blank lines keep their height.
                lines_.push_back(std::move(cur));
                cur = Line();
                prev = 0;
                continue;
            }
            // With a limit of 100 and advances of 30, three characters make 90; the fourth would
            // make 120 and starts a new line.
            float a = advanceOf(prev, cp);
            // Break before the code point that crosses the limit; one that is wider than
            // the limit on its own still gets a line.
            if (limit > 0 && !cur.text.empty() && cur.width + a > limit) {
                lines_.push_back(std::move(cur));
                cur = Line();
                // Measured again without kerning, as its former neighbour is now on the line
                // above.
                a = advanceOf(0, cp);
            }
            utf8::append(cur.text, cp);
            cur.width += a;
            prev = cp;
        }
        // Stored even when empty: "a" followed by a newline makes two lines, while empty text
        // makes none.
        lines_.push_back(std::move(cur));
    }

    float widest = 0;
    for (const auto& l : lines_) widest = std::max(widest, l.width);
    float textHeight = static_cast<float>(lines_.size()) * lineHeight_;
    // A fixed side is kept even when the text is larger than it.
    float w = dimensions_.width > 0 ? dimensions_.width : widest;
    float h = dimensions_.height > 0 ? dimensions_.height : textHeight;

    // The upper edge of the text block, with y pointing up. For a height of 100 and two lines of
    // 20 it is 100 at the top, 70 centred and 40 at the bottom.
    float top = vAlign_ == TextVAlignment::Top      ? h
                : vAlign_ == TextVAlignment::Center ? (h + textHeight) / 2
                                                    : textHeight;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        // Negative for centred or right-aligned lines wider than a fixed width, so they stick out
        // on the left.
        l.x = hAlign_ == TextHAlignment::Left ? 0 : hAlign_ == TextHAlignment::Center ? (w - l.width) / 2 : w - l.width;
        // The line's lower edge: from a top of 100 with lines of 20, the first is at 80 and the
        // second at 60.
        l.y = top - static_cast<float>(i + 1) * lineHeight_;
    }
    Node::setContentSize(Size(w, h));
}

void Label::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (text_.empty()) return;
    DrawRecord r = renderer.blankRecord();
    r.kind = DrawRecord::Kind::Text;
    r.node = this;
    r.worldRect = nodeToWorld.applyRect(Rect(0, 0, getContentSize().width, getContentSize().height));
    r.what = text_;
    Color3B c = getDisplayedColor();
    // The node's displayed colour tints the text colour, and its opacity scales alpha alone: alpha
    // 200 at opacity 128 gives 100.
    r.color = Color4B(scale(textColor_.r, c.r), scale(textColor_.g, c.g), scale(textColor_.b, c.b),
                      scale(textColor_.a, getDisplayedOpacity()));
    r.globalZ = getGlobalZOrder();
    renderer.record(std::move(r));
}

} // namespace eng
