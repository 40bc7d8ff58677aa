#pragma once
// Receives the on-screen keyboard's notices. A listener registers itself with the IME
// dispatcher when it is constructed and stays registered until it is destroyed.
#include "eng/Geometry.h"

namespace eng {

struct KeyboardInfo {
    Rect begin;  // where the keyboard is when the change starts, in design space
    Rect end;    // where it will be when the change is over
    float duration = 0;  // seconds
};

class IMEKeyboardListener {
public:
    IMEKeyboardListener();
    virtual ~IMEKeyboardListener();
    IMEKeyboardListener(const IMEKeyboardListener&) = delete;
    IMEKeyboardListener& operator=(const IMEKeyboardListener&) = delete;

    virtual void keyboardWillShow(const KeyboardInfo& info) {}
    virtual void keyboardDidShow(const KeyboardInfo& info) {}
    virtual void keyboardWillHide(const KeyboardInfo& info) {}
    virtual void keyboardDidHide(const KeyboardInfo& info) {}
};

} // namespace eng
