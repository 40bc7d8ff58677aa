#pragma once
// A one-line input box: a nine-slice background of the box's size, the text (or its
// placeholder) drawn by a label, and a text field that connects the box to the IME
// dispatcher.
//
// Rules (engine/doc/input-and-services.md, "Edit box"):
// - A tap that begins and ends on the box, while it and its ancestors are visible,
//   attaches it to the keyboard; the touch is swallowed.
// - The maximum length, in UTF-8 code points, limits typing only: a pasted run is cut
//   to what still fits; setText keeps whatever it is given.
// - The return key detaches the box, telling the delegate "ended" then "return"; a
//   line feed is never part of the text.
// - Password boxes show one mask character per code point; getText is the plain text.
// - The box cascades its opacity to the background and the text.
#include <string>

#include "eng/EventDispatcher.h"
#include "eng/Node.h"
#include "eng/TextFieldDelegate.h"

namespace eng {

class EditBoxDelegate;
class Label;
class Scale9Sprite;
class TextField;
class Touch;

class EditBox : public Node, private TextFieldDelegate {
public:
    // The key the keyboard shows for return. Done is 1, as callers store it.
    enum class KeyboardReturnType { Default = 0, Done = 1 };
    // SingleLine asks the keyboard for one line; typing never puts a line feed in the
    // text in either mode.
    enum class InputMode { Any = 0, SingleLine = 1 };
    enum class InputFlag { Plain = 0, Password = 1 };

    static constexpr float kDefaultFontSize = 20;
    static constexpr float kTextInset = 4;  // the text's left margin inside the box
    static constexpr const char* kMask = "\xE2\x97\x8F";  // U+25CF, one per character

    // `background` stretches to `size`; a null background (a missing picture, already
    // logged by the nine-slice) gives a box without one.
    static EditBox* create(const Size& size, Scale9Sprite* background);
    EditBox();
    ~EditBox() override;
    bool initWithSizeAndBackground(const Size& size, Scale9Sprite* background);

    void setText(const std::string& text);
    const std::string& getText() const;

    void setFontName(const std::string& name);
    void setFontSize(float size);
    float getFontSize() const { return fontSize_; }
    void setFontColor(const Color3B& c);
    const Color3B& getFontColor() const { return fontColor_; }
    void setPlaceHolder(const std::string& text);
    const std::string& getPlaceHolder() const { return placeholder_; }
    void setPlaceholderFontColor(const Color3B& c);
    const Color3B& getPlaceholderFontColor() const { return placeholderColor_; }

    // Below 0 = no limit (the default).
    void setMaxLength(int chars) { maxLength_ = chars; }
    int getMaxLength() const { return maxLength_; }
    void setReturnType(KeyboardReturnType t) { returnType_ = t; }
    KeyboardReturnType getReturnType() const { return returnType_; }
    void setInputMode(InputMode m) { inputMode_ = m; }
    InputMode getInputMode() const { return inputMode_; }
    void setInputFlag(InputFlag f);
    InputFlag getInputFlag() const { return inputFlag_; }

    void setDelegate(EditBoxDelegate* d) { delegate_ = d; }  // not owned
    EditBoxDelegate* getDelegate() const { return delegate_; }

    void setContentSize(const Size& s) override;

    // What a tap does: takes the keyboard (telling the delegate "began"). False when the
    // attachment was refused. Detaching tells "ended".
    bool attachWithIME();
    void detachWithIME();
    bool isEditing() const;

    Scale9Sprite* getBackground() const { return background_; }
    Label* getLabel() const { return label_; }         // what is drawn: text, mask or placeholder
    TextField* getTextField() const { return field_; }  // the field the IME dispatcher attaches

    void onEnter() override;
    void onExit() override;

private:
    bool onAttach(TextField* sender) override;
    bool onDetach(TextField* sender) override;
    bool onInsertText(TextField* sender, const char* text, size_t byteLength) override;
    bool onDeleteBackward(TextField* sender, const char* text, size_t byteLength) override;

    bool touchBegan(Touch* t);
    void touchEnded(Touch* t);
    bool hit(const Touch* t) const;
    void registerListener();
    void refreshLabel();
    void layoutChildren();

    Scale9Sprite* background_ = nullptr;  // child
    Label* label_ = nullptr;              // child
    TextField* field_ = nullptr;          // child, not drawn
    RefPtr<TouchListener> listener_;
    EditBoxDelegate* delegate_ = nullptr;
    std::string fontName_;
    float fontSize_ = kDefaultFontSize;
    Color3B fontColor_{255, 255, 255};
    std::string placeholder_;
    Color3B placeholderColor_{127, 127, 127};
    int maxLength_ = -1;
    KeyboardReturnType returnType_ = KeyboardReturnType::Default;
    InputMode inputMode_ = InputMode::Any;
    InputFlag inputFlag_ = InputFlag::Plain;
};

} // namespace eng
