#pragma once
// A text style: what RichText::wrapFontStyle turns into stroke, font, size and colour
// codes around a text.
#include <string>

#include "eng/Geometry.h"

class FontStyle {
public:
    static constexpr const char* FONT_HEI = "FZHei-B01S";      // the plain text font
    static constexpr const char* FONT_LISHU = "FZLiShu-S01S";  // the title font
    static const FontStyle BUTTON;
    static const FontStyle TITLE;

    // Size 20, no stroke, FONT_HEI, white text, white stroke colour.
    FontStyle();
    // No stroke, white stroke colour.
    FontStyle(int size, std::string fontName, eng::Color3B color);

    int size;
    int strokeSize;  // 0 = none
    std::string fontName;
    eng::Color3B color;
    eng::Color3B strokeColor;
};
