/*
 * Builds a framed text window from an item value and packs a builder's fields into the same order
 * of bytes. show creates the window; layout reads the fields, settles id and size, places the
 * children and adds the window to the running scene. A press runs a copy of the script and does
 * not itself remove the window. No pointer to open windows is kept, so several can stand at once,
 * each kept alive by the scene.
 */
#include "Tlv/Tlv_text.h"

#include <algorithm>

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
#include "gui/QNRichTextScrollView.h"

using TlvWindowParts::replace;

namespace {
constexpr const char* kKind = "text window";
// tag, length, type, id, width, height, four u16 counts, two s32 counts, the closing zero.
constexpr long kFixedBytes = 36;
} // namespace

Tlv_text::Tlv_text() = default;

Tlv_text::~Tlv_text() { freeFields(); }

// Called on exit and again on destruction, so the pointers must be null after the first run.
void Tlv_text::freeFields() {
    for (char** f : {&title, &okCaption, &okScript, &cancelCaption, &cancelScript, &text}) replace(*f, nullptr);
    okScriptLen = cancelScriptLen = 0;
}

void Tlv_text::onExit() {
    CommonModalLayer::onExit();
    freeFields();
}

void Tlv_text::setTitle(char* s) { replace(title, s); }
void Tlv_text::setOkCaption(char* s) { replace(okCaption, s); }
void Tlv_text::setCancelCaption(char* s) { replace(cancelCaption, s); }
void Tlv_text::setText(char* s) { replace(text, s); }
void Tlv_text::setOkScript(char* s, int len) { replace(okScript, okScriptLen, s, len); }
void Tlv_text::setCancelScript(char* s, int len) { replace(cancelScript, cancelScriptLen, s, len); }

int Tlv_text::getTlvDatalen() {
    // A 2-byte caption and a 100-byte text without scripts give 36 + 102 = 138, and getTlvData
    // then writes 132 as the length.
    long total = kFixedBytes + velmora_strlen(okCaption) + velmora_strlen(cancelCaption) + velmora_strlen(title) +
                 velmora_strlen(text) + okScriptLen + cancelScriptLen;
    return itemLength(total, kKind);
}

char* Tlv_text::getTlvData() {
    int total = getTlvDatalen();
    if (total < 0) return nullptr;
    // An object without a tag is packed with id 0, for which layout takes a fresh window id.
    int id = getTag() == eng::Node::kInvalidTag ? 0 : getTag();
    // The 1 is the type byte, which show no longer expects in its value. The closing x is the zero
    // byte counted in kFixedBytes; layout does not read it.
    return TLV_PACK_ITEM(total, ">HiBiiiHpHpHpHpipipx", SVRCTRL_TAG_LIST, total - 6, 1, id, width, height,
                         velmora_strlen(okCaption), okCaption, velmora_strlen(cancelCaption), cancelCaption,
                         velmora_strlen(title), title, velmora_strlen(text), text, okScriptLen, okScript,
                         cancelScriptLen, cancelScript);
}

void Tlv_text::show(const char* value, int len) {
    if (!eng::Director::getInstance()->getRunningScene()) return;
    auto* window = new Tlv_text();  // autoreleased by its base
    // A window that fails here was never added to a scene, so the autorelease disposes of it.
    if (!window->initWithColor(eng::Color4B(0, 0, 0, 0))) return;
    window->layout(value, len);
}

void Tlv_text::layout(const char* value, int len) {
    TlvValueReader r = TLV_VALUE_READER(value, len);
    // The reads must keep the order of the pack format: id, size, both captions, title, text, then
    // the two scripts.
    int32_t winId = r.i32();
    int32_t w = r.i32();
    int32_t h = r.i32();
    okCaption = r.str16();
    cancelCaption = r.str16();
    title = r.str16();
    int textLen = 0;
    text = r.str16(&textLen);
    okScript = r.str32(&okScriptLen);
    cancelScript = r.str32(&cancelScriptLen);
    r.reportShort(kKind);
    // Below 0 an id would stand among the popup ids without being counted.
    int id = winId > 0 ? winId : CommonModalLayer::createNewCommonWinId();

    const int vw = VisibleRect::getVisibleWidth(), vh = VisibleRect::getVisibleHeight();
    // A width of 0 or less means the default. On a visible width of 960 that is 480, while a
    // requested 2000 is cut to 960.
    width = w <= 0 ? vw / 2 : std::min(w, vw);
    height = h <= 0 ? static_cast<int>(static_cast<float>(vh) * 0.7f) : std::min(h, vh);
    eng::Vec2 c = VisibleRect::center();
    float x = c.x - static_cast<float>(width / 2);
    float y = c.y - static_cast<float>(height / 2);
    // Keeps the lower edge, and with it the buttons, from going below 0.
    if (y <= 0) y = 0;
    frame = eng::Rect(x, y, static_cast<float>(width), static_cast<float>(height));
    // Both sides are inset by 30: a window 480 wide at x 240 has its buttons and text between 270
    // and 690.
    const float xLeft = static_cast<float>(static_cast<int>(x + 30));
    const float xRight = static_cast<float>(static_cast<int>(x + static_cast<float>(width) - 30));
    const float yButton = static_cast<float>(static_cast<int>(y + 10));

    if (eng::Scale9Sprite* bg = eng::Scale9Sprite::create("gui/frame_1.png")) {
        bg->setContentSize(frame.size);
        bg->setAnchorPoint(eng::Vec2(0, 0));
        bg->setPosition(frame.origin);
        addChild(bg);
    }
    eng::Menu* menu = eng::Menu::create();
    menu->setPosition(0, 0);
    addChild(menu);
    TlvWindowParts::addButton(menu, okCaption, eng::Vec2(0, 0), eng::Vec2(xLeft, yButton), "ok",
                              [this] { pressed(true); });
    // Anchored at its right edge, so a wider button grows inward. Unlike in the message box, a
    // lone button stays on its side.
    TlvWindowParts::addButton(menu, cancelCaption, eng::Vec2(1, 0), eng::Vec2(xRight, yButton), "cancel",
                              [this] { pressed(false); });
    if (textLen > 0) {
        // A window narrower than 60 or lower than 100 would give a negative size. A width of 40
        // makes xRight - xLeft -20, which becomes 0.
        eng::Size view(std::max(0.0f, xRight - xLeft), std::max(0.0f, static_cast<float>(height - 100)));
        auto* body = QNRichTextScrollView::create(text, textLen, view);
        body->setAnchorPoint(eng::Vec2(0, 0));
        // The text starts 60 above the window's bottom, clear of the buttons, and ends 40 below
        // its top.
        body->setPosition(xLeft, yButton + 50);
        body->setName("text");
        addChild(body);
    }

    // The id becomes the window's tag, by which it can be found later. show has already checked
    // that a scene is running.
    eng::Director::getInstance()->getRunningScene()->addChild(this, 0, id);
    TlvWindowParts::popIn(this);
}

void Tlv_text::pressed(bool ok) {
    // Copied because the script may close this window, and onExit then frees the original while it
    // is still being run.
    TlvScriptCopy script(ok ? okScript : cancelScript, ok ? okScriptLen : cancelScriptLen);
    // Keeps the object alive until the script has returned.
    eng::RefPtr<Tlv_text> hold(this);
    script.run();
}
