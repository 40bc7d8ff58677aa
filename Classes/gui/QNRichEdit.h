#pragma once
// The one-line text input of the chat panels and of server edit nodes. The player types
// into an invisible text field; the box shows the field's text as rich text, with every
// emotion code "#表N#" shown as the looping animation N of the set "emotion". The text is
// the player's own: links are off. New text always goes to the end; there is no caret.
//
// After every change (code or keyboard) the display is rebuilt from the field's whole
// text and the delegate is told that whole text, so a keyboard handing over one character
// at a time leaves the whole line on screen and in the delegate's hands.
//
// A tap (an end less than 10 points to the side of its start) opens the keyboard unless
// the box is disabled. While the keyboard covers the box, the children of the nearest
// layer above the box are moved up by the overlap, and back when it hides (or when the box
// leaves the stage meanwhile).
#include <string>

#include "eng/IMEKeyboardListener.h"
#include "eng/Ref.h"
#include "eng/ScrollView.h"
#include "eng/ScrollViewDelegate.h"
#include "eng/TextField.h"
#include "eng/TextFieldDelegate.h"

class QNRichEditDelegate;
class RichText;

class QNRichEdit : public eng::ScrollView,
                   public eng::ScrollViewDelegate,
                   public eng::IMEKeyboardListener,
                   public eng::TextFieldDelegate {
public:
    static constexpr int kWrapWidth = 2048;
    static constexpr float kTapThreshold = 10;
    static constexpr const char* kEmotionAnimation = "emotion";

    static QNRichEdit* create(const eng::Size& size);
    using eng::ScrollView::init;
    bool init(const eng::Size& size);
    ~QNRichEdit() override;

    std::string getText() const;
    // clearText, then insertText unless the text is empty.
    void setRichText(const std::string& text);
    void clearText();
    void insertText(const std::string& s);
    // The emotion picker's form: the same as insertText(code).
    void insertAnim(const std::string& code, const std::string&, const std::string&);
    void setEnable(bool on) { enable = on; }
    bool isEnabled() const { return enable; }
    void setRichtextDelegate(QNRichEditDelegate* d) { delegate = d; }

    eng::TextField* getTextField() const { return textField.get(); }
    RichText* getDisplay() const { return display; }
    const std::string& getDisplayMarkup() const { return displayMarkup; }
    int getDisplayLength() const { return static_cast<int>(displayMarkup.size()); }
    float getKeyboardShift() const { return keyboardShift; }

    // Emotion codes of text turned into animation elements: the markup the box shows.
    static std::string convertEmotions(const char* text, size_t len);

    // Touches.
    bool onTouchBegan(eng::Touch* touch) override;
    void onTouchMoved(eng::Touch* touch) override;
    void onTouchEnded(eng::Touch* touch) override;
    void onTouchCancelled(eng::Touch* touch) override;

    // Keyboard notices.
    void keyboardWillShow(const eng::KeyboardInfo& info) override;
    void keyboardWillHide(const eng::KeyboardInfo& info) override;

    // Text field: always attach and detach; keyboard insertions and deletions rebuild
    // the display from the whole text that results.
    bool onInsertText(eng::TextField* sender, const char* text, size_t byteLength) override;
    bool onDeleteBackward(eng::TextField* sender, const char* text, size_t byteLength) override;

    void onExit() override;

private:
    QNRichEdit() = default;
    void rebuildDisplay(const char* text, size_t len);
    void layoutDisplay();
    void logTap(const eng::Vec2& world);
    eng::Node* layerAbove() const;
    void shiftLayer(eng::Node* layer, float dy);
    void unshift();

    eng::Node* container = nullptr;  // the scroll view's content; the node tree holds it
    eng::RefPtr<eng::TextField> textField;
    float keyboardShift = 0;
    eng::Size viewSize;
    eng::Vec2 touchStart{0, 0};
    RichText* display = nullptr;  // child of the container
    std::string displayMarkup;
    QNRichEditDelegate* delegate = nullptr;  // not owned
    bool enable = true;
    // The layer whose children were moved; used only while it is still above the box.
    eng::Node* shiftedLayer_ = nullptr;
};
