#pragma once
// The progress bar of the loading screen, made in one place so that the screens do not
// depend on how it is drawn: a nine-slice fill of the given width, at the fill
// picture's own height, of which the left percentage is shown.
#include <string>

namespace eng {
class Node;
}

class ProgressBar {
public:
    ProgressBar() = delete;
    // Autoreleased, anchored at (0, 0), at 0 %; null when the picture is missing.
    static eng::Node* create(const std::string& fillPicture, int width);
    // Negative values show nothing; values above 100 show the whole fill.
    static void setPercent(eng::Node* bar, int percent);
    // The width shown now, in points.
    static float shownWidth(eng::Node* bar);
};
