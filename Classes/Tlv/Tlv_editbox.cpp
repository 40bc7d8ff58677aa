/*
 * Packs, opens and operates a window in which the player types a text. getTlvData writes the
 * fields in the order in which layout reads them back, so the two must change together. Once the
 * window is open, touches give or take the keyboard focus, keyboard events shift the children, and
 * a button ends in pressed, which may also call back into client code. The object owns its strings
 * and scripts and gives them up on leaving the stage or on destruction.
 */
#include "Tlv/Tlv_editbox.h"

#include <cstdlib>

#include "Tlv/Tlv.h"
#include "Tlv/TlvScriptCopy.h"
#include "Tlv/TlvValueReader.h"
#include "Tlv/TlvWindowParts.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/TextField.h"
#include "eng/Touch.h"
#include "gui/QNRichTextScrollView.h"

using TlvWindowParts::replace;

namespace {
constexpr const char* kKind = "input window";
// tag, length, three u16 counts, the limit, two s32 counts.
constexpr long kFixedBytes = 24;
// An item's tag and length in front of its value.
constexpr int kItemHeader = 6;
} // namespace

Tlv_editbox::Tlv_editbox() = default;

Tlv_editbox::~Tlv_editbox() { freeFields(); }

// Called from both onExit and the destructor, so it must leave null pointers and zero lengths: the
// second pass then finds nothing to free, and no length outlives its script.
void Tlv_editbox::freeFields() {
    for (char** f : {&prompt, &okCaption, &okScript, &cancelCaption, &cancelScript}) replace(*f, nullptr);
    okScriptLen = cancelScriptLen = 0;
}

void Tlv_editbox::onExit() {
    // A field off the stage must not keep the keyboard's typing.
    if (textField) textField->detachWithIME();
    CommonModalLayer::onExit();
    freeFields();
}

void Tlv_editbox::setPrompt(char* s) { replace(prompt, s); }
void Tlv_editbox::setOkCaption(char* s) { replace(okCaption, s); }
void Tlv_editbox::setCancelCaption(char* s) { replace(cancelCaption, s); }
void Tlv_editbox::setOkScript(char* s, int len) { replace(okScript, okScriptLen, s, len); }
void Tlv_editbox::setCancelScript(char* s, int len) { replace(cancelScript, cancelScriptLen, s, len); }

// With 12 bytes of texts and 30 of scripts the item is 24 + 12 + 30 = 66 bytes. getTlvData then
// writes 60 as the length, because the six header bytes are not counted.
int Tlv_editbox::getTlvDatalen() {
    long total = kFixedBytes + velmora_strlen(okCaption) + velmora_strlen(cancelCaption) + velmora_strlen(prompt) +
                 okScriptLen + cancelScriptLen;
    return itemLength(total, kKind);
}

char* Tlv_editbox::getTlvData() {
    int total = getTlvDatalen();
    if (total < 0) return nullptr;
    return TLV_PACK_ITEM(total, ">HiHpHpHpiipip", SVRCTRL_TAG_EDITBOX, total - 6, velmora_strlen(okCaption), okCaption,
                         velmora_strlen(cancelCaption), cancelCaption, velmora_strlen(prompt), prompt, inputLimit,
                         okScriptLen, okScript, cancelScriptLen, cancelScript);
}

void Tlv_editbox::show(const char* value, int len) { open(value, len); }

Tlv_editbox* Tlv_editbox::open(const char* value, int len) {
    // layout adds the window to the running scene without testing for one, so the test has to come
    // first.
    if (!eng::Director::getInstance()->getRunningScene()) return nullptr;
    auto* window = new Tlv_editbox();  // autoreleased by its base
    if (!window->initWithColor(eng::Color4B(0, 0, 0, 0))) return nullptr;
    window->layout(value, len);
    return window;
}

void Tlv_editbox::run() {
    if (!clientConfirm) {
        runOwnItem();
        return;
    }
    const int len = getTlvDatalen();
    // A refused item has length -1 and fails this test as well as an empty one.
    char* item = len > kItemHeader ? getTlvData() : nullptr;
    if (!item) return;
    // The packed item has no field for the callback, so it is copied to the new window separately.
    if (Tlv_editbox* window = open(item + kItemHeader, len - kItemHeader)) window->clientConfirm = clientConfirm;
    VELMORA_FREE(item);
}

const char* Tlv_editbox::getEditContent() const { return textField ? textField->getString().c_str() : nullptr; }

// True says only that the popup is an input window: without a text field the text is null and the
// length 0. The length is in bytes, while inputLimit counts characters.
bool Tlv_editbox::editBoxText(eng::Node* popup, const char** text, int* len) {
    auto* box = dynamic_cast<Tlv_editbox*>(popup);
    if (!box) return false;
    const char* t = box->getEditContent();
    if (text) *text = t;
    if (len) *len = t ? static_cast<int>(box->textField->getString().size()) : 0;
    return true;
}

void Tlv_editbox::layout(const char* value, int len) {
    const int id = CommonModalLayer::createNewCommonWinId();
    TlvValueReader r = TLV_VALUE_READER(value, len);
    okCaption = r.str16();
    cancelCaption = r.str16();
    int promptLen = 0;
    prompt = r.str16(&promptLen);
    inputLimit = r.i32();
    okScript = r.str32(&okScriptLen);
    cancelScript = r.str32(&cancelScriptLen);
    r.reportShort(kKind);

    // A visible area of 960 by 640 gives a panel of 480 by 320 around the centre, and a field box
    // of 440 by 180.
    const int w = VisibleRect::getVisibleWidth() / 2, h = VisibleRect::getVisibleHeight() / 2;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float halfW = static_cast<float>(w / 2), halfH = static_cast<float>(h / 2);
    const eng::Vec2 c = VisibleRect::center();

    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    addChild(menu);
    TlvWindowParts::addButton(menu, okCaption, eng::Vec2(0, 0), eng::Vec2(c.x - halfW + 20, c.y - halfH + 15), "ok",
                              [this] { pressed(true); });
    TlvWindowParts::addButton(menu, cancelCaption, eng::Vec2(1, 0), eng::Vec2(c.x + halfW - 20, c.y - halfH + 15),
                              "cancel", [this] { pressed(false); });
    if (eng::Scale9Sprite* bg = eng::Scale9Sprite::create("gui/frame_9.png")) {
        bg->setContentSize(eng::Size(fw, fh));
        bg->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        bg->setPosition(c);
        addChild(bg, -1);
    }
    if (promptLen > 0) {
        auto* view = QNRichTextScrollView::create(prompt, promptLen, eng::Size(fw - 20, 50));
        view->setAnchorPoint(eng::Vec2(0, 0));
        view->setPosition(c.x - halfW + 10, c.y + halfH - 60);
        view->setName("prompt");
        addChild(view);
    }
    // A visible height under 280 makes the panel lower than 140; the clamp then keeps the box from
    // a negative size.
    const eng::Size box(std::max(0.0f, fw - 40), std::max(0.0f, fh - 140));
    if (eng::Scale9Sprite* fieldBg = eng::Scale9Sprite::create("gui/bg_edit2.png")) {
        fieldBg->setContentSize(box);
        fieldBg->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        fieldBg->setPosition(c);
        addChild(fieldBg, 0);
    }
    textField = eng::TextField::create(kPlaceholder, "FZHei-B01S", 20, box);
    textField->setPlaceholderColor(eng::Color4B(127, 127, 127, 255));
    textField->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    textField->setPosition(c);
    textField->setDelegate(this);
    addChild(textField);

    eng::Director::getInstance()->getRunningScene()->addChild(this, 0, id);
}

// Relies on the centre anchor set in layout. The result includes the current keyboard shift,
// because moveChildren moves the field itself.
eng::Rect Tlv_editbox::fieldBox() const {
    eng::Size s = textField->getContentSize();
    eng::Vec2 p = textField->getPosition();
    return eng::Rect(p.x - s.width / 2, p.y - s.height / 2, s.width, s.height);
}

bool Tlv_editbox::commonTouchBegan(eng::Touch* touch) {
    touchStart = touch->getLocation();
    return false;  // the popup swallows it as usual and hears its end
}

bool Tlv_editbox::commonTouchEnded(eng::Touch* touch) {
    if (!textField) return false;
    eng::Vec2 end = touch->getLocation();
    // The casts drop the fraction: a move of 5.9 counts as 5 and is still a tap, while 6 is a
    // drag.
    int dx = static_cast<int>(end.x - touchStart.x), dy = static_cast<int>(end.y - touchStart.y);
    if (std::abs(dx) > kTapSlop || std::abs(dy) > kTapSlop) {
        touchStart = eng::Vec2(-1, -1);
        return false;
    }
    if (fieldBox().containsPoint(convertToNodeSpace(end))) {
        eng::log("点中输入框");
        textField->attachWithIME();
    } else {
        eng::log("在输入框外点击");
        textField->detachWithIME();
    }
    return false;
}

// True refuses the text. With a limit of 3, a field holding 2 characters still accepts and one
// holding 3 does not; a limit of 0 or less refuses everything but the return key.
bool Tlv_editbox::onInsertText(eng::TextField* sender, const char* text, size_t byteLength) {
    if (byteLength == 1 && text[0] == '\n') return false;  // return key: the field closes the keyboard
    return static_cast<long long>(sender->getCharCount()) >= inputLimit;
}

void Tlv_editbox::moveChildren(float dy) {
    for (eng::Node* child : getChildren()) child->setPosition(child->getPositionX(), child->getPositionY() + dy);
}

void Tlv_editbox::keyboardWillShow(const eng::KeyboardInfo& info) {
    const eng::Rect& k = info.end;
    eng::log("input window: keyboard at (origin:%f,%f, size:%f,%f)", k.origin.x, k.origin.y, k.size.width,
             k.size.height);
    if (!textField) return;
    // Say the field's bottom is at 200 and the keyboard's top at 300: the shift is 100. If the
    // keyboard grows to 350, the children first go back and the new shift is 150. Measured from
    // the raised place it would be 50, and hiding the keyboard would leave the window 100 too
    // high.
    if (keyboardShift != 0) {  // a keyboard that changes its size: measure from the place of rest
        moveChildren(-keyboardShift);
        keyboardShift = 0;
    }
    eng::Rect box = fieldBox();
    eng::log("input window: field at (origin:%f,%f, size:%f,%f)", box.origin.x, box.origin.y, box.size.width,
             box.size.height);
    if (!k.intersectsRect(box)) return;
    keyboardShift = k.maxY() - box.minY();
    eng::log("input window: shift up by %f", keyboardShift);
    moveChildren(keyboardShift);
}

void Tlv_editbox::keyboardWillHide(const eng::KeyboardInfo&) {
    if (keyboardShift == 0) return;
    moveChildren(-keyboardShift);
    keyboardShift = 0;
}

// The script may close this window, and onExit then frees okScript and cancelScript; hence the
// script runs from a copy. The hold keeps the object and its text field alive for the callback. As
// script or callback may already have removed the window, the parent is tested before the removal.
void Tlv_editbox::pressed(bool ok) {
    TlvScriptCopy script(ok ? okScript : cancelScript, ok ? okScriptLen : cancelScriptLen);
    eng::RefPtr<Tlv_editbox> hold(this);
    script.run();
    if (ok && clientConfirm) {
        const Confirm confirm = clientConfirm;  // the callback may close this window
        const char* text = getEditContent();
        confirm(text ? text : "");
    }
    if (getParent()) removeFromParentAndCleanup(true);
}
