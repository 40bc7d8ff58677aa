/*
 * Routes typed text to the one attached text field and tells listeners when the keyboard shows or
 * hides. Attaching a field first asks the current one to let go. The keyboard state is updated
 * before the listeners are told, so they can read the new state. Listeners may come and go during
 * a notice, which shapes how the list is changed.
 */
#include "eng/IMEDispatcher.h"

#include <algorithm>

#include "eng/Director.h"
#include "eng/TextField.h"

namespace eng {

IMEDispatcher* IMEDispatcher::getInstance() {
    static IMEDispatcher* d = [] {
        auto* ime = new IMEDispatcher;
        Director::addResetHook([ime] { ime->reset(); });
        return ime;
    }();
    return d;
}

bool IMEDispatcher::attach(TextField* field) {
    if (attached_ == field) return true;
    // The current field may refuse, and then it stays attached and the new one is turned down.
    if (attached_ && !attached_->detachWithIME()) return false;
    attached_ = field;
    return true;
}

void IMEDispatcher::detach(TextField* field) {
    // The check keeps a field that has already been replaced from detaching its successor.
    if (attached_ == field) attached_ = nullptr;
}

void IMEDispatcher::forget(TextField* field) { detach(field); }

void IMEDispatcher::type(std::string_view run) {
    if (attached_ && !run.empty()) attached_->insertText(run);
}

void IMEDispatcher::deleteBackward(int n) {
    // attached_ is tested again each time, since a deletion may lead to the field being detached.
    for (int i = 0; i < n && attached_; ++i) attached_->deleteBackward();
}

void IMEDispatcher::add(IMEKeyboardListener* l) { listeners_.push_back(l); }

void IMEDispatcher::remove(IMEKeyboardListener* l) {
    auto it = std::find(listeners_.begin(), listeners_.end(), l);
    if (it == listeners_.end()) return;
    // Erasing during a notice would shift the indexes and skip a listener, so the slot is emptied
    // and swept up later.
    if (notifying_ > 0) *it = nullptr;
    else listeners_.erase(it);
}

size_t IMEDispatcher::listenerCount() const {
    return static_cast<size_t>(std::count_if(listeners_.begin(), listeners_.end(), [](auto* l) { return l; }));
}

void IMEDispatcher::notifyKeyboard(Notice notice, const KeyboardInfo& info) {
    if (notice == Notice::WillShow || notice == Notice::DidShow) {
        shown_ = true;
        keyboardRect_ = info.end;
    } else {
        shown_ = false;
        keyboardRect_ = Rect();
    }
    ++notifying_;
    // Index-based: listeners may register or go away while being told.
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
        IMEKeyboardListener* l = listeners_[i];
        if (!l) continue;
        switch (notice) {
            case Notice::WillShow: l->keyboardWillShow(info); break;
            case Notice::DidShow: l->keyboardDidShow(info); break;
            case Notice::WillHide: l->keyboardWillHide(info); break;
            case Notice::DidHide: l->keyboardDidHide(info); break;
        }
    }
    // Notices can nest, so just the outermost one sweeps out the emptied slots.
    if (--notifying_ == 0) listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), nullptr), listeners_.end());
}

void IMEDispatcher::keyboardWillShow(const Rect& end, float duration) {
    // The start rectangle lies below the bottom edge: a keyboard 200 high starts at y -200.
    KeyboardInfo info{Rect(end.origin.x, -end.size.height, end.size.width, end.size.height), end, duration};
    notifyKeyboard(Notice::WillShow, info);
    notifyKeyboard(Notice::DidShow, info);
}

void IMEDispatcher::keyboardWillHide(float duration) {
    // Taken before the first notice, which clears keyboardRect_.
    Rect from = keyboardRect_;
    KeyboardInfo info{from, Rect(from.origin.x, -from.size.height, from.size.width, from.size.height), duration};
    notifyKeyboard(Notice::WillHide, info);
    notifyKeyboard(Notice::DidHide, info);
}

// Listeners stay registered, as they add and remove themselves with their own lifetime. The
// attached field is dropped without being asked.
void IMEDispatcher::reset() {
    attached_ = nullptr;
    shown_ = false;
    keyboardRect_ = Rect();
}

} // namespace eng
