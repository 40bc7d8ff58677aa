#pragma once
// A text label: TTF file fonts, system fonts and bitmap fonts.
//
// Layout (engine/doc/text.md): the text is decoded as UTF-8 (malformed bytes show as
// U+FFFD), a line feed starts a new line, and a line that has a width limit breaks
// before the code point that would make it wider than the limit. The content size
// follows the text: width = the widest line, height = lines x line height, 0 x 0 for
// an empty text; a fixed width or height from setDimensions replaces its side.
// Widths come from the installed FontMetrics (TTF and system fonts) or from the
// .fnt file; an outline adds nothing.
#include <memory>
#include <string>
#include <vector>

#include "eng/Node.h"

namespace eng {

class BMFont;

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };
enum class GlyphCollection { Dynamic, NeHe, Ascii, Custom };

struct TTFConfig {
    std::string fontFilePath;  // found through the search paths
    float fontSize = 12;
    GlyphCollection glyphs = GlyphCollection::Dynamic;
    std::string customGlyphs;  // for GlyphCollection::Custom
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
};

class Label : public Node {
public:
    enum class Type { TTF, SystemFont, BMFont };

    // One laid-out line, in the label's own space: x and y are its left and bottom edge.
    struct Line {
        std::string text;
        float width = 0;
        float x = 0, y = 0;
    };

    // Null plus a log line when the file is not found through the search paths or the
    // size is not above 0. maxLineWidth 0 = no limit.
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment align = TextHAlignment::Left, int maxLineWidth = 0);
    // Any font name works (unknown names use the default face). A size that is not
    // above 0 measures as 0.
    static Label* createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                       const Size& dimensions = Size(),
                                       TextHAlignment hAlign = TextHAlignment::Left,
                                       TextVAlignment vAlign = TextVAlignment::Top);
    // Null plus a log line when the .fnt file is missing or unreadable.
    static Label* createWithBMFont(const std::string& fntFile, const std::string& text,
                                   TextHAlignment align = TextHAlignment::Left, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2());

    Label();
    ~Label() override;
    // For subclasses' factories; false plus a log line where the factories give null.
    bool initWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment align, int maxLineWidth);
    bool initWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                            const Size& dimensions, TextHAlignment hAlign, TextVAlignment vAlign);
    bool initWithBMFont(const std::string& fntFile, const std::string& text, TextHAlignment align,
                        int maxLineWidth, const Vec2& imageOffset);

    Type getLabelType() const { return type_; }
    // The TTF file path, the system font name or the .fnt file, as given.
    const std::string& getFontName() const { return fontName_; }
    float getFontSize() const { return fontSize_; }
    const TTFConfig& getTTFConfig() const { return ttf_; }
    const Vec2& getImageOffset() const { return imageOffset_; }
    const BMFont* getBMFont() const { return bmfont_.get(); }

    virtual void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // Code points, as the layout counts them.
    size_t getStringLength() const { return codePoints_.size(); }

    // The fill colour of the glyphs; drawn multiplied by the node's displayed colour
    // and opacity.
    void setTextColor(const Color4B& c) { textColor_ = c; }
    const Color4B& getTextColor() const { return textColor_; }
    // Width 0 draws no outline. The outline never changes the size.
    void enableOutline(const Color4B& c, int width);
    void disableOutline() { outlineSize_ = 0; }
    int getOutlineSize() const { return outlineSize_; }
    const Color4B& getOutlineColor() const { return outlineColor_; }

    // A fixed box: width > 0 wraps lines at it and becomes the content width; height > 0
    // becomes the content height (lines keep their number; 0 = as tall as the text).
    void setDimensions(float width, float height);
    void setWidth(float width) { setDimensions(width, dimensions_.height); }
    void setHeight(float height) { setDimensions(dimensions_.width, height); }
    const Size& getDimensions() const { return dimensions_; }
    // A limit only: lines wrap at it, the content width stays the widest line.
    void setMaxLineWidth(float width);
    float getMaxLineWidth() const { return maxLineWidth_; }

    void setAlignment(TextHAlignment h) { setAlignment(h, vAlign_); }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }

    const std::vector<Line>& getLines() const { return lines_; }
    float getLineHeight() const { return lineHeight_; }

    // One Text record over the content rectangle; an empty text draws nothing.
    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    void layout();

private:
    bool initCommon(const std::string& text, TextHAlignment h, TextVAlignment v, float maxLineWidth);
    float advanceOf(char32_t prev, char32_t cp) const;

    Type type_ = Type::SystemFont;
    std::string fontName_;
    float fontSize_ = 0;
    TTFConfig ttf_;
    std::shared_ptr<const BMFont> bmfont_;
    Vec2 imageOffset_;
    std::string text_;
    std::u32string codePoints_;
    Color4B textColor_;
    Color4B outlineColor_{0, 0, 0, 255};
    int outlineSize_ = 0;
    Size dimensions_;
    float maxLineWidth_ = 0;
    TextHAlignment hAlign_ = TextHAlignment::Left;
    TextVAlignment vAlign_ = TextVAlignment::Top;
    std::vector<Line> lines_;
    float lineHeight_ = 0;
};

} // namespace eng
