/*
 * Creates the five labels of a row and writes text or numbers into them. A label that cannot be
 * created stays null in the array, and the setters pass over it, so a caller needs no check.
 */
#include "Scene/GangRowLabels.h"

#include <cstdio>

#include "gui/FontStyle.h"
#include "gui/QNLableTTF.h"

namespace GangRowLabels {
void build(eng::Node* row, QNLableTTF* (&labels)[5]) {
    for (int i = 0; i < 5; ++i) {
        QNLableTTF* l = QNLableTTF::create("", FontStyle::FONT_HEI, 20);
        labels[i] = l;
        if (!l) continue;
        l->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        l->setPosition(eng::Vec2(-200.0f + 100.0f * static_cast<float>(i), 0));
        row->addChild(l);
    }
}

void set(QNLableTTF* label, const char* text) {
    if (label) label->setString(text ? text : "");
}

void set(QNLableTTF* label, int32_t number) {
    // The longest value, -2147483648, needs 12 bytes with its terminator.
    char s[16];
    std::snprintf(s, sizeof s, "%d", static_cast<int>(number));
    set(label, s);
}
} // namespace GangRowLabels
