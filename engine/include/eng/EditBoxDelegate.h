#pragma once
// What an edit box tells its owner. Every notice defaults to doing nothing, so an owner
// implements only what it needs (some implement all four and are never called).
#include <string>

namespace eng {

class EditBox;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    // The box took the keyboard (a tap on it).
    virtual void editBoxEditingDidBegin(EditBox* box) {}
    // The box let the keyboard go: the return key, another field attaching, or the box
    // leaving the stage.
    virtual void editBoxEditingDidEnd(EditBox* box) {}
    // Typing or deleting changed the text; `text` is the whole new text. setText is
    // not reported.
    virtual void editBoxTextChanged(EditBox* box, const std::string& text) {}
    // The return key was pressed; told after editBoxEditingDidEnd.
    virtual void editBoxReturn(EditBox* box) {}
};

} // namespace eng
