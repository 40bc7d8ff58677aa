/*
 * Offers the opening animation, the captioned button and the field setters that script windows
 * share.
 */
#include "Tlv/TlvWindowParts.h"

#include "Util/velmora_mem.h"
#include "eng/Menu.h"
#include "eng/ScaleTo.h"
#include "eng/Sequence.h"
#include "gui/QNButton.h"

namespace TlvWindowParts {

void popIn(eng::Node* window) {
    window->setScale(0.2f);
    window->runAction(eng::Sequence::create({eng::ScaleTo::create(0.15f, 1.1f), eng::ScaleTo::create(0.15f, 1.0f)}));
}

void addButton(eng::Menu* menu, const char* caption, eng::Vec2 anchor, eng::Vec2 at, const char* name,
               std::function<void()> pressed) {
    if (!caption || !*caption) return;
    // The callback is copied into the button, so whatever it captures by pointer must live as long
    // as the button.
    QNButton* button = QNButton::create("gui/nbtn_blue.png", caption, [pressed](eng::Ref*) { pressed(); });
    if (!button) return;
    button->setAnchorPoint(anchor);
    button->setPosition(at);
    button->setName(name);
    menu->addChild(button);
}

void replace(char*& field, char* value) {
    VELMORA_FREE(field);
    field = value;
}

void replace(char*& field, int& len, char* value, int valueLen) {
    replace(field, value);
    // A null value forces the length to 0, so pointer and length cannot disagree.
    len = value && valueLen > 0 ? valueLen : 0;
}

} // namespace TlvWindowParts
