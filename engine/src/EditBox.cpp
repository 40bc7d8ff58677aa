/*
 * A text input box made of a visible label, a hidden text field and an optional background. The
 * field holds the text and the keyboard attachment, while the label shows the text, a mask or the
 * placeholder, so refreshLabel must run after a change of text or style. As the field's delegate,
 * the box applies insertions and deletions itself and returns true to say they are done. A touch
 * that begins and ends inside the box attaches the keyboard.
 */
#include "eng/EditBox.h"

#include "eng/Director.h"
#include "eng/EditBoxDelegate.h"
#include "eng/Label.h"
#include "eng/Scale9Sprite.h"
#include "eng/TextField.h"
#include "eng/Touch.h"

namespace eng {
namespace {
// The first `chars` code points of s (counted as TextField counts them).
std::string_view headOf(std::string_view s, size_t chars) {
    // Counts lead bytes and cuts just before the one that would exceed the limit, so a UTF-8
    // sequence is never split. For "aéb" and chars 2, the third lead byte is at index 3, and the
    // first three bytes are kept.
    size_t leads = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (leads++ == chars) return s.substr(0, i);
    }
    return s;
}
} // namespace

EditBox* EditBox::create(const Size& size, Scale9Sprite* background) {
    auto* box = new EditBox;
    if (!box->initWithSizeAndBackground(size, background)) {
        // Deleted directly, since the box has not been handed to the autorelease pool yet.
        delete box;
        return nullptr;
    }
    box->autorelease();
    return box;
}

EditBox::EditBox() {
    anchor_ = Vec2(0.5f, 0.5f);
    cascadeOpacity_ = true;
}

EditBox::~EditBox() {
    // The field may outlive the box by a moment (held while it calls out); it must not
    // call back into a dead box.
    if (field_) field_->setDelegate(nullptr);
}

bool EditBox::initWithSizeAndBackground(const Size& size, Scale9Sprite* background) {
    if (!Node::init()) return false;
    label_ = Label::createWithSystemFont("", fontName_, fontSize_);
    field_ = TextField::create();
    if (!label_ || !field_) return false;
    if (background) {
        background_ = background;
        background_->setAnchorPoint(Vec2());
        background_->setPosition(0, 0);
        addChild(background_, -1);
    }
    label_->setAnchorPoint(Vec2(0, 0.5f));
    addChild(label_, 1);
    // The label does the drawing; the field only stores text and talks to the keyboard.
    field_->setVisible(false);
    field_->setDelegate(this);
    addChild(field_, 2);
    setContentSize(size);

    listener_.reset(TouchListener::create());
    // Once the box claims a touch, listeners behind it are not asked.
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* t) { return touchBegan(t); };
    listener_->onTouchEnded = [this](Touch* t) { touchEnded(t); };
    registerListener();
    refreshLabel();
    return true;
}

void EditBox::registerListener() {
    // A listener that still has a node is registered already, so calling this from both init and
    // onEnter adds it once.
    if (listener_ && !listener_->getNode())
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(listener_.get(), this);
}

void EditBox::onEnter() {
    registerListener();  // again after a clean-up
    Node::onEnter();
}

// Typing ends before the base class handles the exit, so the delegate hears of it first.
void EditBox::onExit() {
    // A box off the stage takes no more typing.
    detachWithIME();
    Node::onExit();
}

void EditBox::setContentSize(const Size& s) {
    Node::setContentSize(s);
    layoutChildren();
}

void EditBox::layoutChildren() {
    // The background is optional, and the checks also allow a size to be set before the parts
    // exist.
    if (background_) background_->setContentSize(getContentSize());
    if (label_) label_->setPosition(kTextInset, getContentSize().height / 2);
    if (field_) field_->setDimensions(getContentSize());
}

// ---- text -----------------------------------------------------------------------------------

void EditBox::setText(const std::string& text) {
    field_->setString(text);
    refreshLabel();
}

const std::string& EditBox::getText() const { return field_->getString(); }

void EditBox::setFontName(const std::string& name) {
    fontName_ = name;
    refreshLabel();
}

void EditBox::setFontSize(float size) {
    fontSize_ = size;
    refreshLabel();
}

void EditBox::setFontColor(const Color3B& c) {
    fontColor_ = c;
    refreshLabel();
}

void EditBox::setPlaceHolder(const std::string& text) {
    placeholder_ = text;
    refreshLabel();
}

void EditBox::setPlaceholderFontColor(const Color3B& c) {
    placeholderColor_ = c;
    refreshLabel();
}

void EditBox::setInputFlag(InputFlag f) {
    inputFlag_ = f;
    refreshLabel();
}

void EditBox::refreshLabel() {
    const std::string& text = field_->getString();
    std::string shown;
    // An empty text shows the placeholder unmasked and in its own colour, even in password mode.
    if (text.empty()) {
        shown = placeholder_;
    } else if (inputFlag_ == InputFlag::Password) {
        // One mask for each counted character, not for each byte.
        for (size_t i = field_->getCharCount(); i > 0; --i) shown += kMask;
    } else {
        shown = text;
    }
    label_->initWithSystemFont(shown, fontName_, fontSize_, Size(), TextHAlignment::Left, TextVAlignment::Top);
    label_->setColor(text.empty() ? placeholderColor_ : fontColor_);
}

// ---- keyboard ------------------------------------------------------------------------------

bool EditBox::isEditing() const { return field_->isAttachedWithIME(); }

bool EditBox::attachWithIME() {
    if (isEditing()) return true;
    // Keeps the box alive through the delegate call, which may drop the last other reference to
    // it.
    RefPtr<EditBox> guard(this);
    if (!field_->attachWithIME()) return false;
    // Told only after the field has really attached; attaching again while editing returns early
    // and gives no second notice.
    if (delegate_) delegate_->editBoxEditingDidBegin(this);
    return true;
}

void EditBox::detachWithIME() { field_->detachWithIME(); }

bool EditBox::onAttach(TextField*) { return false; }

bool EditBox::onDetach(TextField*) {
    // Told while the field still holds the keyboard; it lets go right after.
    if (delegate_) delegate_->editBoxEditingDidEnd(this);
    return false;
}

bool EditBox::onInsertText(TextField*, const char* text, size_t byteLength) {
    RefPtr<EditBox> guard(this);
    std::string_view run(text, byteLength);
    // Only a run that is exactly one newline counts as return; a newline inside a longer run is
    // inserted as text.
    if (run == "\n") {
        // Ended first, then return; the box does the detaching itself.
        field_->detachWithIME();
        if (delegate_) delegate_->editBoxReturn(this);
        return true;
    }
    // A negative maxLength_ means no limit.
    if (maxLength_ >= 0) {
        size_t have = field_->getCharCount();
        // setText does not apply the limit, so the text may already be too long; the comparison
        // keeps the unsigned subtraction from wrapping. With limit 5, 3 characters leave room for
        // 2, and 8 leave 0.
        size_t room = have < static_cast<size_t>(maxLength_) ? static_cast<size_t>(maxLength_) - have : 0;
        run = headOf(run, room);
    }
    // When nothing fits, the text stays as it is and the delegate is not told, but the input still
    // counts as handled.
    if (!run.empty()) {
        field_->setString(field_->getString() + std::string(run));
        refreshLabel();
        if (delegate_) delegate_->editBoxTextChanged(this, field_->getString());
    }
    return true;  // appended here, cut to the limit
}

bool EditBox::onDeleteBackward(TextField*, const char*, size_t byteLength) {
    RefPtr<EditBox> guard(this);
    std::string text = field_->getString();
    // byteLength is the size in bytes of what is removed from the end, and must not exceed the
    // size of the text.
    text.resize(text.size() - byteLength);
    field_->setString(std::move(text));
    refreshLabel();
    if (delegate_) delegate_->editBoxTextChanged(this, field_->getString());
    return true;  // removed here
}

// ---- touches -------------------------------------------------------------------------------

bool EditBox::hit(const Touch* t) const {
    // The test is made in the box's own space, so it also holds when the box is moved, scaled or
    // rotated.
    return Rect(Vec2(), getContentSize()).containsPoint(convertToNodeSpace(t->getLocation()));
}

bool EditBox::touchBegan(Touch* t) { return isVisibleInTree() && hit(t); }

void EditBox::touchEnded(Touch* t) {
    // A touch released outside the box does not open the keyboard.
    if (hit(t)) attachWithIME();
}

} // namespace eng
