/*
 * Holds editable UTF-8 text fed by the input method. IMEDispatcher knows which field is attached;
 * the field asks its delegate before it attaches, detaches, inserts, deletes or draws, and a true
 * answer from the delegate stops the default action. Editing works on whole characters, not bytes,
 * through the helpers that classify lead and continuation bytes.
 */
#include "eng/TextField.h"

#include "eng/IMEDispatcher.h"
#include "eng/Renderer.h"
#include "eng/TextFieldDelegate.h"

namespace eng {
namespace {
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the sequence a lead byte starts, or 0 for a byte that cannot lead one.
size_t sequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 0;
}
} // namespace

TextField* TextField::create() { return makeAutoreleased<TextField>(); }

TextField* TextField::create(const std::string& placeholder, const std::string& fontName, float fontSize,
                             const Size& dimensions) {
    TextField* f = create();
    f->setPlaceholder(placeholder);
    f->setFontName(fontName);
    f->setFontSize(fontSize);
    f->setDimensions(dimensions);
    return f;
}

TextField::~TextField() { IMEDispatcher::getInstance()->forget(this); }

// Counts the bytes that aren't continuation bytes, so "é", stored as C3 A9, counts as one.
size_t TextField::codePointCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if (!isContinuation(c)) ++n;
    return n;
}

size_t TextField::lastCharLength(std::string_view s) {
    if (s.empty()) return 0;
    // Steps back over at most three continuation bytes to a possible lead byte. For 61 C3 A9 it
    // stops at C3, whose expected length 2 matches the 2 bytes found, so 2 is returned. A lone C3
    // expects 2 but has 1, so broken text is deleted one byte at a time.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && isContinuation(static_cast<unsigned char>(s[start]))) --start;
    size_t len = s.size() - start;
    return sequenceLength(static_cast<unsigned char>(s[start])) == len ? len : 1;
}

bool TextField::isAttachedWithIME() const { return IMEDispatcher::getInstance()->getAttachedField() == this; }

bool TextField::attachWithIME() {
    // Already attached counts as success, and the delegate isn't asked again.
    if (isAttachedWithIME()) return true;
    if (delegate_ && delegate_->onAttach(this)) return false;
    return IMEDispatcher::getInstance()->attach(this);
}

bool TextField::detachWithIME() {
    if (!isAttachedWithIME()) return true;
    if (delegate_ && delegate_->onDetach(this)) return false;
    IMEDispatcher::getInstance()->detach(this);
    return true;
}

// Handles the text up to the first line feed, then the line feed itself as the return key.
// "ab\ncd" offers "ab", then "\n", and detaches unless the delegate takes the "\n"; "cd" isn't
// inserted. A refused head doesn't stop the line feed from being handled.
void TextField::insertText(std::string_view run) {
    // The delegate may release the last reference to this field (a window that closes
    // on the return key).
    RefPtr<TextField> guard(this);
    size_t lf = run.find('\n');
    std::string_view head = run.substr(0, lf);
    if (!head.empty() && !(delegate_ && delegate_->onInsertText(this, head.data(), head.size())))
        text_.append(head);
    if (lf == std::string_view::npos) return;
    if (delegate_ && delegate_->onInsertText(this, "\n", 1)) return;
    detachWithIME();
}

void TextField::deleteBackward() {
    if (text_.empty()) return;
    RefPtr<TextField> guard(this);
    size_t n = lastCharLength(text_);
    std::string before = text_;
    if (delegate_ && delegate_->onDeleteBackward(this, text_.data() + text_.size() - n, n)) return;
    // A delegate that rewrote the text (a box clearing itself) has already done the
    // deletion its own way.
    if (text_ == before) text_.resize(text_.size() - n);
}

void TextField::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    if (delegate_ && delegate_->onDraw(this)) return;
    DrawRecord r;
    r.kind = DrawRecord::Kind::Text;
    r.node = this;
    r.worldRect = nodeToWorld.applyRect(Rect(Vec2(), getContentSize()));
    if (text_.empty()) {
        r.what = placeholder_;
        // The placeholder's own alpha is scaled by the node's opacity: 200 at opacity 128 gives
        // 200 * 128 / 255 = 100.
        r.color = Color4B(placeholderColor_.r, placeholderColor_.g, placeholderColor_.b,
                          static_cast<uint8_t>(placeholderColor_.a * getDisplayedOpacity() / 255));
    } else {
        r.what = text_;
        r.color = Color4B(getDisplayedColor(), getDisplayedOpacity());
    }
    r.globalZ = getGlobalZOrder();
    // With both text and placeholder empty, nothing is recorded.
    if (!r.what.empty()) renderer.record(std::move(r));
}

} // namespace eng
