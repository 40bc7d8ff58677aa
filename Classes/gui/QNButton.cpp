#include "gui/QNButton.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Util/ResourceName.h"
#include "eng/EaseElasticOut.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/ScaleTo.h"
#include "eng/SpriteFrameCache.h"

namespace {

// Image names may come from server data: only a relative resource name is looked up; any
// other is a missing picture. A frame of the cache first, else an image file; null when
// neither, after a log line.
template <class Picture>
Picture* lookUp(const std::string& name) {
    if (!ResourceName::isAcceptable(name)) {
        eng::log("QNButton: image name of %zu bytes refused", name.size());
        return nullptr;
    }
    Picture* p = nullptr;
    if (eng::SpriteFrame* frame = eng::SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        p = Picture::createWithSpriteFrame(frame);
    else
        p = Picture::create(name);
    if (!p) eng::log("QNButton: no image '%s'", name.c_str());
    return p;
}

// Never null, so a bad name cannot take a window down with it.
eng::Sprite* sprite(const std::string& name) {
    eng::Sprite* s = lookUp<eng::Sprite>(name);
    return s ? s : eng::Sprite::create();
}

eng::Scale9Sprite* scale9(const std::string& name, const eng::Size& size) {
    eng::Scale9Sprite* s = lookUp<eng::Scale9Sprite>(name);
    if (!s) s = eng::Scale9Sprite::create();
    s->setContentSize(size);
    return s;
}

int markupLength(const char* markup, int length) { return length < 0 ? int(std::strlen(markup)) : length; }

// The style's markup around a plain text, released when it goes out of scope.
class WrappedText {
public:
    WrappedText(const char* text, const FontStyle& style)
        : markup_(RichText::wrapFontStyle(text ? text : "", text ? int(std::strlen(text)) : 0, style, &length_)) {}
    ~WrappedText() { std::free(markup_); }
    WrappedText(const WrappedText&) = delete;
    WrappedText& operator=(const WrappedText&) = delete;
    const char* markup() const { return markup_; }
    int length() const { return length_; }

private:
    int length_ = 0;  // before markup_: the wrapping writes it
    char* markup_;
};

} // namespace

QNButton* QNButton::make(eng::Node* normal, eng::Node* pressed, const char* markup, int length, Callback callback) {
    auto* button = new QNButton;
    if (!button->initWithImages(normal, pressed ? pressed : normal, normal, std::move(callback)) ||
        !button->initWithText(markup, length)) {
        button->release();
        return nullptr;
    }
    button->autorelease();
    return button;
}

QNButton* QNButton::create(const std::string& image, Callback callback) {
    return create(image, "", -1, std::move(callback), nullptr);
}

QNButton* QNButton::create(const std::string& image, const char* markup, Callback callback, const char* pressedImage) {
    return create(image, markup, -1, std::move(callback), pressedImage);
}

QNButton* QNButton::create(const std::string& image, const char* markup, int length, Callback callback,
                           const char* pressedImage) {
    return make(sprite(image), pressedImage ? sprite(pressedImage) : nullptr, markup, length, std::move(callback));
}

QNButton* QNButton::createWithScale9(const std::string& image, const char* markup, const eng::Size& size,
                                     Callback callback, const char* pressedImage) {
    return createWithScale9(image, markup, -1, size, std::move(callback), pressedImage);
}

QNButton* QNButton::createWithScale9(const std::string& image, const char* markup, int length, const eng::Size& size,
                                     Callback callback, const char* pressedImage) {
    return make(scale9(image, size), pressedImage ? scale9(pressedImage, size) : nullptr, markup, length,
                std::move(callback));
}

QNButton* QNButton::create(const std::string& image, const char* text, const FontStyle& style, Callback callback,
                           const char* pressedImage) {
    WrappedText wrapped(text, style);
    return create(image, wrapped.markup(), wrapped.length(), std::move(callback), pressedImage);
}

QNButton* QNButton::createWithScale9(const std::string& image, const char* text, const FontStyle& style,
                                     const eng::Size& size, Callback callback, const char* pressedImage) {
    WrappedText wrapped(text, style);
    return createWithScale9(image, wrapped.markup(), wrapped.length(), size, std::move(callback), pressedImage);
}

eng::Vec2 QNButton::centre() const {
    eng::Size box = getBoundingBox().size;
    return eng::Vec2(std::trunc(box.width / 2), std::trunc(box.height / 2));
}

bool QNButton::initWithText(const char* markup, int length) {
    if (!markup) return true;
    caption_ = RichText::create(markup, markupLength(markup, length));
    if (!caption_) return true;
    caption_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    caption_->setPosition(centre());
    addChild(caption_, kCaptionZ);
    return true;
}

void QNButton::setText(const char* markup, int length) {
    if (!markup || !caption_) return;
    caption_->setText(markup, markupLength(markup, length));
}

void QNButton::setText(const char* text, const FontStyle& style) {
    WrappedText wrapped(text, style);
    setText(wrapped.markup(), wrapped.length());
}

void QNButton::setTextColor(const eng::Color3B& color) {
    if (caption_) caption_->setColor(color);
}

void QNButton::setImage(const std::string& name) {
    eng::Sprite* image = sprite(name);
    setNormalImage(image);
    setSelectedImage(image);
    setDisabledImage(image);
}

void QNButton::setScale9Image(const std::string& name) {
    eng::Scale9Sprite* image = scale9(name, getContentSize());
    setNormalImage(image);
    setSelectedImage(image);
    setDisabledImage(image);
}

void QNButton::setTopImg(const std::string& name) {
    if (topImage_) topImage_->removeFromParent();
    topImage_ = sprite(name);
    topImage_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    topImage_->setPosition(centre());
    addChild(topImage_, kTopImageZ);
}

void QNButton::setBottomImg(const std::string& name) {
    if (bottomImage_) bottomImage_->removeFromParent();
    bottomImage_ = sprite(name);
    bottomImage_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    bottomImage_->setPosition(centre());
    addChild(bottomImage_, kBottomImageZ);
}

void QNButton::setBottomImgVisible(bool visible) {
    if (bottomImage_) bottomImage_->setVisible(visible);
}

void QNButton::setScale(float s) {
    baseScale_ = s;
    eng::MenuItemSprite::setScale(s);
}

void QNButton::setColor(const eng::Color3B& color) {
    // The item cascades its colour to every image, nine-slice ones included; tinting a
    // nine-slice image as well would draw it in the colour twice over (darker).
    eng::MenuItemSprite::setColor(color);
}

void QNButton::runMenuAction(eng::Action* action) {
    if (getNormalImage()) getNormalImage()->runAction(action);
}

void QNButton::spring(float toScale) {
    stopActionByTag(kSpringActionTag);
    eng::Action* ease = eng::EaseElasticOut::create(eng::ScaleTo::create(kSpringSeconds, toScale));
    if (!ease) return;
    ease->setTag(kSpringActionTag);
    runAction(ease);
}

void QNButton::selected() {
    if (!isEnabled()) return;
    eng::RefPtr<QNButton> hold(this);
    eng::MenuItemSprite::selected();
    spring(float(double(baseScale_) * kPressedScale));
    if (pressCallback_) {
        PressCallback fn = pressCallback_;  // it may replace itself
        fn(this, kEventPressed);
    }
}

void QNButton::unselected() {
    // The item's own state is always let go, so a button disabled while pressed is not left
    // showing its pressed image. A press that was reported (and sprung) is always answered,
    // so the button does not stay enlarged and hold-to-talk hears its release.
    eng::RefPtr<QNButton> hold(this);
    const bool wasPressed = isSelected();
    eng::MenuItemSprite::unselected();
    if (!isEnabled() && !wasPressed) return;
    spring(baseScale_);
    if (pressCallback_) {
        PressCallback fn = pressCallback_;
        fn(this, kEventReleased);
    }
}
