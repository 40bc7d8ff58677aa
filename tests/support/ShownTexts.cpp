#include "support/ShownTexts.h"

#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_toast.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "eng/Label.h"
#include "eng/Node.h"

namespace testsupport {

std::string labelTextUnder(const eng::Node* node) {
    if (!node) return {};
    std::string text;
    if (auto* label = dynamic_cast<const eng::Label*>(node)) text += label->getString();
    for (const eng::Node* child : node->getChildren()) text += labelTextUnder(child);
    return text;
}

std::string toastText() { return labelTextUnder(Tlv_toast::current()); }
std::string msgboxText() { return labelTextUnder(Tlv_msgbox::curMsgbox); }
std::string waitBoxText() { return labelTextUnder(Tlv_waitMsgbox::g_waitMsgbox); }

}  // namespace testsupport
