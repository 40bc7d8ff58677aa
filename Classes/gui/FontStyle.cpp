/*
 * Defines the two shared styles and both constructors; the default one delegates to the other, so
 * either way strokeSize starts at 0 until a caller changes it.
 */
#include "gui/FontStyle.h"

#include <utility>

const FontStyle FontStyle::BUTTON(18, FontStyle::FONT_HEI, eng::Color3B(252, 213, 98));
const FontStyle FontStyle::TITLE(34, FontStyle::FONT_LISHU, eng::Color3B(219, 206, 147));

FontStyle::FontStyle() : FontStyle(20, FONT_HEI, eng::Color3B(255, 255, 255)) {}

FontStyle::FontStyle(int size_, std::string fontName_, eng::Color3B color_)
    : size(size_), strokeSize(0), fontName(std::move(fontName_)), color(color_),
      strokeColor(255, 255, 255) {}
