/*
 * Collects the text on screen by walking a node tree depth first and joining label strings and
 * rich-text markup, a parent's before its children's. The box readers each start that walk at a
 * different root, and a null root gives an empty string.
 */
#include "support/ShownTexts.h"

#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Label.h"
#include "eng/Scene.h"
#include "gui/RichText.h"
#include "eng/Node.h"

namespace testsupport {

std::string labelTextUnder(const eng::Node* node) {
    if (!node) return {};
    std::string text;
    if (auto* label = dynamic_cast<const eng::Label*>(node)) text += label->getString();
    if (auto* rich = dynamic_cast<const RichText*>(node)) text += rich->getMarkup();
    for (const eng::Node* child : node->getChildren()) text += labelTextUnder(child);
    return text;
}

std::string toastText() {
    // The toast outlives a replaced scene until its time is up; only one in the running
    // scene is on screen.
    Tlv_toast* t = Tlv_toast::current();
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    return t && running && t->getParent() == running ? labelTextUnder(t) : std::string();
}
std::string msgboxText() { return labelTextUnder(Tlv_msgbox::curMsgbox); }
std::string waitBoxText() { return labelTextUnder(Tlv_waitMsgbox::g_waitMsgbox); }

// Moves the engine clock by seconds + 0.5 in all: with seconds = 3 the text is checked at 0 and
// 2.5, and the box must be gone at 3.5.
bool waitBoxLasts(const std::string& text, float seconds) {
    if (!shows(waitBoxText(), text)) return false;
    eng::headless::advance(seconds - 0.5f);
    if (!shows(waitBoxText(), text)) return false;
    eng::headless::advance(1.0f);
    return waitBoxText().empty();
}

}  // namespace testsupport
