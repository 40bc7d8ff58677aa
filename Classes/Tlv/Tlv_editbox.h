#pragma once
// The input window: a prompt, a text field with a limit in characters, and OK and Cancel
// buttons. A button runs its script while the window is still open (so an item 3 in it
// reads this window's text), then closes the window. The field moves up out of the way of
// the on-screen keyboard.
//
// An input object filled by client code is a builder: its run() opens a new window from its
// item; added to a TlvPacker it becomes the item that opens one when the script runs.
//
// A window the client builds for itself may carry a confirm callback instead of relying on
// the send buffer: OK runs the window's script, then hands the callback the typed text while
// the window is still held.
#include <cstdint>
#include <functional>
#include <string>

#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv_common.h"
#include "eng/Geometry.h"
#include "eng/IMEKeyboardListener.h"
#include "eng/TextFieldDelegate.h"

namespace eng {
class TextField;
}

class Tlv_editbox : public Tlv_common,
                    public CommonModalLayer,
                    public eng::IMEKeyboardListener,
                    public eng::TextFieldDelegate {
public:
    static constexpr const char* kPlaceholder = "<点此输入>";
    // A touch that moves further than this in x or y is a drag, not a tap on the field.
    static constexpr int kTapSlop = 5;

    Tlv_editbox();
    ~Tlv_editbox() override;

    // Item 9 from the fields; null (and length -1) when it would be 64 KiB or more.
    char* getTlvData() override;
    int getTlvDatalen() override;
    // Opens the window; one with a confirm callback hands it to the window it opens.
    void run() override;

    void onExit() override;

    static void show(const char* value, int len);
    // The typed text (never the placeholder), or null without a text field.
    const char* getEditContent() const;
    // The interpreter's item 3: whether the popup is an input window, and then its text.
    static bool editBoxText(eng::Node* popup, const char** text, int* len);

    // Builders: each takes a tracked buffer from then on.
    void setPrompt(char* s);
    void setOkCaption(char* s);
    void setCancelCaption(char* s);
    void setInputLimit(int characters) { inputLimit = characters; }
    void setOkScript(char* s, int len);
    void setCancelScript(char* s, int len);
    using Confirm = std::function<void(const std::string& text)>;
    void setClientConfirm(Confirm confirm) { clientConfirm = std::move(confirm); }

    eng::TextField* getTextField() const { return textField; }
    float getKeyboardShift() const { return keyboardShift; }

    void keyboardWillShow(const eng::KeyboardInfo& info) override;
    void keyboardWillHide(const eng::KeyboardInfo& info) override;
    bool commonTouchBegan(eng::Touch* touch) override;
    bool commonTouchEnded(eng::Touch* touch) override;
    bool onInsertText(eng::TextField* sender, const char* text, size_t byteLength) override;

private:
    static Tlv_editbox* open(const char* value, int len);
    void layout(const char* value, int len);
    void pressed(bool ok);
    void freeFields();
    eng::Rect fieldBox() const;
    void moveChildren(float dy);

    eng::TextField* textField = nullptr;  // a child, once laid out
    eng::Vec2 touchStart{0, 0};
    float keyboardShift = 0;
    char* prompt = nullptr;
    char* okCaption = nullptr;
    int32_t okScriptLen = 0;
    char* okScript = nullptr;
    char* cancelCaption = nullptr;
    int32_t cancelScriptLen = 0;
    char* cancelScript = nullptr;
    int32_t inputLimit = 0;
    Confirm clientConfirm;
};
