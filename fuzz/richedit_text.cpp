// The rich edit box fed arbitrary player text: inserted whole, typed run by run through the
// keyboard, deleted character by character, replaced. No read past the text, no crash, the
// field's text and the display rebuilt from it, nothing left behind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "eng/Director.h"
#include "eng/IMEDispatcher.h"
#include "eng/Scene.h"
#include "gui/QNRichEdit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    QNRichEdit* box = QNRichEdit::create(eng::Size(300, 40));
    scene->addChild(box);
    box->getTextField()->attachWithIME();
    eng::IMEDispatcher* ime = eng::IMEDispatcher::getInstance();
    size_t at = 0;
    while (at + 2 <= size) {
        const int op = data[at] % 5;
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string run(reinterpret_cast<const char*>(data + at + 2), n);
        at += 2 + n;
        switch (op) {
        case 0: box->insertText(run); break;
        case 1: ime->type(run); break;
        case 2: ime->deleteBackward(static_cast<int>(n % 8) + 1); break;
        case 3: box->setRichText(run); break;
        default: box->insertAnim(run, "", ""); break;
        }
        // The display always shows the whole text the field holds.
        if (box->getDisplayMarkup() != QNRichEdit::convertEmotions(box->getText().data(), box->getText().size()))
            std::abort();
        if (!box->getTextField()->isAttachedWithIME()) box->getTextField()->attachWithIME();
    }
    fuzzsupport::endInput();
    return 0;
}
