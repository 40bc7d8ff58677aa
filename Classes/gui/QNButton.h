#pragma once
// The client's button: a plain or nine-slice image with a caption, optional images over
// and behind it, a springy scale while pressed, the menu callback for a click and a
// second callback told of press (event 1) and release (event 32).
//
// It reacts to touches only as an item of a Menu: pressed when a touch begins on it,
// released when the touch ends, is cancelled or moves off it; the menu callback runs
// only when the touch ends on it. Image names are tried first as sprite-frame names,
// then as image files; a name that is neither gives an empty image and a log line.
#include <functional>
#include <string>

#include "eng/Action.h"
#include "eng/Geometry.h"
#include "eng/MenuItemSprite.h"
#include "eng/Sprite.h"
#include "gui/FontStyle.h"
#include "gui/RichText.h"

class QNButton : public eng::MenuItemSprite {
public:
    static constexpr int kEventPressed = 1;
    static constexpr int kEventReleased = 32;
    // The spring's scale action; only one runs at a time.
    static constexpr int kSpringActionTag = 0x5B0A7001;
    static constexpr float kSpringSeconds = 0.5f;
    static constexpr double kPressedScale = 1.1;
    static constexpr int kCaptionZ = 2, kTopImageZ = 1, kBottomImageZ = -1;

    using PressCallback = std::function<void(QNButton* sender, int event)>;

    // All autoreleased. The caption is a RichText of the markup, which keeps its own copy,
    // so the markup need only stay valid during the call; a length below 0 means up to the
    // NUL; a null markup makes no caption. A plain text with a FontStyle is wrapped into
    // markup first.
    static QNButton* create(const std::string& image, Callback callback);
    static QNButton* create(const std::string& image, const char* markup, Callback callback,
                            const char* pressedImage = nullptr);
    static QNButton* create(const std::string& image, const char* markup, int length, Callback callback,
                            const char* pressedImage);
    static QNButton* createWithScale9(const std::string& image, const char* markup, const eng::Size& size,
                                      Callback callback, const char* pressedImage = nullptr);
    static QNButton* createWithScale9(const std::string& image, const char* markup, int length,
                                      const eng::Size& size, Callback callback, const char* pressedImage);
    static QNButton* create(const std::string& image, const char* text, const FontStyle& style, Callback callback,
                            const char* pressedImage = nullptr);
    static QNButton* createWithScale9(const std::string& image, const char* text, const FontStyle& style,
                                      const eng::Size& size, Callback callback, const char* pressedImage = nullptr);

    bool initWithText(const char* markup, int length);

    // A null markup, or a button without a caption, changes nothing.
    void setText(const char* markup) { setText(markup, -1); }
    void setText(const char* markup, int length);
    void setText(const char* text, const FontStyle& style);
    void setTextColor(const eng::Color3B& color);
    // Kept for the callers; the caption's markup decides both.
    void setTextHorizontalAlignment(int alignment) {}
    void setFontSize(float size) {}

    void setImage(const std::string& name);
    void setScale9Image(const std::string& name);
    void setTopImg(const std::string& name);
    void setBottomImg(const std::string& name);
    void setBottomImgVisible(bool visible);

    void setCallback(PressCallback callback) { pressCallback_ = std::move(callback); }
    using eng::MenuItem::setCallback;
    // The scale at rest, which the spring returns to.
    void setScale(float s) override;
    using eng::MenuItemSprite::setScale;
    float getBaseScale() const { return baseScale_; }
    void setColor(const eng::Color3B& color) override;
    void runMenuAction(eng::Action* action);

    void selected() override;
    void unselected() override;

    RichText* getCaption() const { return caption_; }
    eng::Sprite* getTopImage() const { return topImage_; }
    eng::Sprite* getBottomImage() const { return bottomImage_; }

private:
    QNButton() = default;
    static QNButton* make(eng::Node* normal, eng::Node* pressed, const char* markup, int length, Callback callback);
    void spring(float toScale);
    eng::Vec2 centre() const;

    RichText* caption_ = nullptr;  // children; the node tree holds them
    eng::Sprite* topImage_ = nullptr;
    eng::Sprite* bottomImage_ = nullptr;
    float baseScale_ = 1.0f;
    PressCallback pressCallback_;
};
