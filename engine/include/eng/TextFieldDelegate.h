#pragma once
// What the owner of a text field may decide. Every hook returns true to refuse what
// the field is about to do; the defaults refuse nothing.
#include <cstddef>

namespace eng {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool onAttach(TextField* sender) { return false; }
    virtual bool onDetach(TextField* sender) { return false; }
    // `text` holds `byteLength` bytes and is not zero-terminated: the run about to be
    // appended (never containing a line feed), or "\n" alone when the keyboard's
    // return key was pressed.
    virtual bool onInsertText(TextField* sender, const char* text, size_t byteLength) { return false; }
    // The last character (`byteLength` bytes of UTF-8) that is about to be removed;
    // it still is the tail of the field's string during the call.
    virtual bool onDeleteBackward(TextField* sender, const char* text, size_t byteLength) { return false; }
    // Refusing skips the field's own drawing for this frame.
    virtual bool onDraw(TextField* sender) { return false; }
};

} // namespace eng
