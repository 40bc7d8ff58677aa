#pragma once
// Connects the platform's text entry to the one attached text field, and sends the
// keyboard's notices to every registered listener in registration order.
//
// The backend calls type/deleteBackward/notifyKeyboard; the headless backend has no
// keyboard of its own, so tests call them (and the show/hide helpers) directly.
// Attaching a field never produces keyboard notices by itself.
#include <cstddef>
#include <string_view>
#include <vector>

#include "eng/IMEKeyboardListener.h"

namespace eng {

class TextField;

class IMEDispatcher {
public:
    enum class Notice { WillShow, DidShow, WillHide, DidHide };

    static IMEDispatcher* getInstance();

    TextField* getAttachedField() const { return attached_; }

    // Text from the keyboard: one character or a pasted run, to the attached field.
    // Dropped when no field is attached.
    void type(std::string_view run);
    // n presses of the delete key.
    void deleteBackward(int n = 1);

    // Every registered listener, in registration order. Listeners registered during a
    // notice get the next one; a listener destroyed during a notice gets no more.
    void notifyKeyboard(Notice notice, const KeyboardInfo& info);
    // Headless helpers: will-show then did-show with the keyboard ending at `end`
    // (beginning just below the screen), and will-hide then did-hide from where it was.
    void keyboardWillShow(const Rect& end, float duration = 0.25f);
    void keyboardWillHide(float duration = 0.25f);
    bool isKeyboardShown() const { return shown_; }
    const Rect& getKeyboardRect() const { return keyboardRect_; }
    size_t listenerCount() const;

    // Forgets the attached field and the keyboard state (engine reset).
    void reset();

private:
    friend class TextField;
    friend class IMEKeyboardListener;
    IMEDispatcher() = default;
    // The field's own attach/detach, after its delegate agreed. Attaching another
    // field first detaches the current one (asking its delegate).
    bool attach(TextField* field);
    void detach(TextField* field);
    void forget(TextField* field);  // the field is being destroyed
    void add(IMEKeyboardListener* l);
    void remove(IMEKeyboardListener* l);

    TextField* attached_ = nullptr;
    std::vector<IMEKeyboardListener*> listeners_;  // null = removed during a notice
    int notifying_ = 0;
    bool shown_ = false;
    Rect keyboardRect_;
};

} // namespace eng
