/*
 * Holds one text in two forms: the hidden field has it as typed, and displayMarkup has it with
 * emotion codes converted. Edits from code and keyboard alike set the field, then call
 * rebuildDisplay, which converts the text and tells the delegate, then layoutDisplay, which shows
 * the markup and scrolls to its end. Keyboard notices move the surrounding layer's children and
 * record the shift so that unshift can undo it.
 */
#include "gui/QNRichEdit.h"

#include <regex.h>

#include <cmath>
#include <cstdlib>

#include "eng/Layer.h"
#include "eng/Log.h"
#include "eng/Touch.h"
#include "gui/QNRichEditDelegate.h"
#include "gui/RichText.h"

namespace {

// "#" and "表" in UTF-8 before the digits, "#" after them.
constexpr size_t kCodeHead = 4;
constexpr size_t kCodeFrame = 5;

// Compiled once, at the first call, and shared by later ones. Null when the pattern does not
// compile, and then the text is shown unconverted.
const regex_t* emotionPattern() {
    static regex_t re;
    static bool ok = regcomp(&re, "#表[0-9]+#", REG_EXTENDED) == 0;
    if (!ok) return nullptr;
    return &re;
}

} // namespace

QNRichEdit* QNRichEdit::create(const eng::Size& size) {
    auto* box = new QNRichEdit;
    if (!box->init(size)) {
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

bool QNRichEdit::init(const eng::Size& size) {
    viewSize = size;
    if (!initWithViewSize(size)) return false;
    container = eng::Layer::create();
    setContainer(container);
    setDirection(Direction::Horizontal);
    setTouchEnabled(true);
    setDelegate(this);

    textField = eng::TextField::create();
    textField->setVisible(false);
    textField->setDelegate(this);
    container->addChild(textField.get());

    display = RichText::create("", 0);
    if (!display) return false;
    display->setLinksAllowed(false);
    display->setWidth(kWrapWidth);
    display->setAnchorPoint(eng::Vec2(0, 0));
    display->setPosition(eng::Vec2(0, 0));
    container->addChild(display);
    layoutDisplay();
    logTap(eng::Vec2(-1, 0));
    setSwallowTouches(true);
    return true;
}

QNRichEdit::~QNRichEdit() {
    // The field is missing when init failed early. The delegate is cleared before detaching, so
    // that nothing the detach sets off reaches a box being destroyed.
    if (textField) {
        textField->setDelegate(nullptr);
        textField->detachWithIME();
    }
}

std::string QNRichEdit::getText() const { return textField ? textField->getString() : std::string(); }

void QNRichEdit::setRichText(const std::string& text) {
    clearText();
    if (!text.empty()) insertText(text);
}

void QNRichEdit::clearText() {
    textField->setString("");
    rebuildDisplay("", 0);
    layoutDisplay();
}

void QNRichEdit::insertText(const std::string& s) {
    // A separate copy, so the bytes handed to the delegate stay put even if it changes the field.
    std::string whole = textField->getString() + s;
    textField->setString(whole);
    rebuildDisplay(whole.data(), whole.size());
    layoutDisplay();
}

void QNRichEdit::insertAnim(const std::string& code, const std::string&, const std::string&) { insertText(code); }

std::string QNRichEdit::convertEmotions(const char* text, size_t len) {
    std::string out;
    if (!text || len == 0) return out;
    // A terminated copy of exactly these bytes: the search never runs past them.
    const std::string copy(text, len);
    const regex_t* re = emotionPattern();
    if (!re) return copy;
    size_t at = 0;
    regmatch_t m[1];
    // In "hi#表12#!" the match spans bytes 2 to 9: "hi" is copied, the 7 - 5 = 2 digits from byte 6
    // on become an element, and "!" is added after the loop. A match is never empty, so each turn
    // moves forward.
    while (at < copy.size() && regexec(re, copy.c_str() + at, 1, m, at > 0 ? REG_NOTBOL : 0) == 0) {
        const size_t s = at + static_cast<size_t>(m[0].rm_so), e = at + static_cast<size_t>(m[0].rm_eo);
        const std::string digits = copy.substr(s + kCodeHead, e - s - kCodeFrame);
        int elemLen = 0;
        char* elem = RichText::wrapAnim(kEmotionAnimation, digits.c_str(), &elemLen);
        out.append(copy, at, s - at);
        // Without an element the code is dropped from the output. The element is a C buffer that
        // this function has to free.
        if (elem) out.append(elem, static_cast<size_t>(elemLen));
        std::free(elem);
        at = e;
    }
    if (at < copy.size()) out.append(copy, at, std::string::npos);
    return out;
}

void QNRichEdit::rebuildDisplay(const char* text, size_t len) {
    displayMarkup = convertEmotions(text, len);
    // The display still shows the previous text at this point; the caller lays out the new markup
    // afterwards.
    if (delegate) delegate->onRichTextChanged(this, text ? text : "", static_cast<unsigned>(text ? len : 0));
}

void QNRichEdit::layoutDisplay() {
    display->setText(displayMarkup.data(), static_cast<int>(displayMarkup.size()));
    // The line scrolls sideways once it is wider than the box; its end stays in view.
    float width = std::max(static_cast<float>(display->getRealWidth()), viewSize.width);
    // A text 420 wide in a box 300 wide gives a container of 420 and an offset of -120; one 180
    // wide gives 300 and 0.
    setContainerSize(eng::Size(width, viewSize.height));
    setContentOffset(eng::Vec2(viewSize.width - width, 0));
}

void QNRichEdit::logTap(const eng::Vec2& world) {
    eng::Vec2 node = convertToNodeSpace(world);
    eng::Vec2 offset = getContentOffset();
    eng::log("curpos(%f, %f), nodePos(%f, %f), curOffset(%f, %f)", static_cast<double>(world.x),
             static_cast<double>(world.y), static_cast<double>(node.x), static_cast<double>(node.y),
             static_cast<double>(offset.x), static_cast<double>(offset.y));
}

bool QNRichEdit::onTouchBegan(eng::Touch* touch) {
    if (!isVisibleInTree()) return false;
    touchStart = touch->getLocation();
    return ScrollView::onTouchBegan(touch);
}

void QNRichEdit::onTouchMoved(eng::Touch* touch) { ScrollView::onTouchMoved(touch); }

void QNRichEdit::onTouchCancelled(eng::Touch* touch) { ScrollView::onTouchCancelled(touch); }

void QNRichEdit::onTouchEnded(eng::Touch* touch) {
    ScrollView::onTouchEnded(touch);
    if (!isVisibleInTree()) return;
    const eng::Vec2 end = touch->getLocation();
    // From a start at 100, an end at 109 is a tap and one at 110 is not. Vertical movement is not
    // measured.
    if (!enable || !(std::fabs(end.x - touchStart.x) < kTapThreshold)) return;
    logTap(end);
    layoutDisplay();
    textField->attachWithIME();
}

bool QNRichEdit::onInsertText(eng::TextField* sender, const char* text, size_t byteLength) {
    // The field offers the run cut at its first line feed, then the line feed alone.
    size_t n = 0;
    while (n < byteLength && text[n] != '\n') ++n;
    if (n == 0) return false;  // the return key: the field detaches
    // The box appends the run itself, so that the delegate hears the text the field holds.
    insertText(std::string(text, n));
    return true;
}

bool QNRichEdit::onDeleteBackward(eng::TextField* sender, const char* text, size_t byteLength) {
    const std::string& now = sender->getString();
    // Covers an empty field as well, and keeps the subtraction below from wrapping around.
    // Otherwise removing the 3-byte character from "ab表" leaves 5 - 3 = 2 bytes, "ab".
    if (byteLength >= now.size()) {
        clearText();
        return true;
    }
    // The box removes the character itself, so that the delegate hears the text the field
    // holds.
    std::string rest = now.substr(0, now.size() - byteLength);
    textField->setString(rest);
    rebuildDisplay(rest.data(), rest.size());
    layoutDisplay();
    return true;
}

eng::Node* QNRichEdit::layerAbove() const {
    for (eng::Node* p = getParent(); p; p = p->getParent())
        if (dynamic_cast<eng::Layer*>(p)) return p;
    return nullptr;
}

void QNRichEdit::shiftLayer(eng::Node* layer, float dy) {
    for (eng::Node* child : layer->getChildren()) {
        eng::Vec2 p = child->getPosition();
        child->setPosition(eng::Vec2(p.x, p.y + dy));
    }
}

void QNRichEdit::keyboardWillShow(const eng::KeyboardInfo& info) {
    eng::Node* parent = getParent();
    if (!parent) return;
    eng::Vec2 origin = parent->convertToWorldSpace(getPosition());
    eng::Rect box(origin, getContentSize());
    const eng::Rect& k = info.end;
    if (!box.intersectsRect(k)) return;
    // With the keyboard's top at 300 and the box's bottom at 40, everything moves up by 260. The
    // amounts add up: if the keyboard then grows to 350, another 50 follow, and hiding takes back
    // 310.
    float dy = k.maxY() - box.minY();
    eng::Node* layer = layerAbove();
    if (!layer) return;
    keyboardShift += dy;
    shiftedLayer_ = layer;
    shiftLayer(layer, dy);
}

void QNRichEdit::keyboardWillHide(const eng::KeyboardInfo&) { unshift(); }

// A shift of 0 makes a second call do nothing, so a hide notice after onExit moves nothing twice.
// The stored layer pointer is only compared, never followed, since that layer may be gone.
void QNRichEdit::unshift() {
    if (keyboardShift == 0) return;
    eng::Node* layer = layerAbove();
    // Only the layer that was moved, and only while it is still above the box.
    if (layer && layer == shiftedLayer_) shiftLayer(layer, -keyboardShift);
    keyboardShift = 0;
    shiftedLayer_ = nullptr;
}

void QNRichEdit::onExit() {
    unshift();
    ScrollView::onExit();
}
