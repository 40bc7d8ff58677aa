#pragma once
// Told of every change of a rich edit box's text: the whole text the display was last
// rebuilt from (emotion codes as typed, not the converted markup).
class QNRichEdit;

class QNRichEditDelegate {
public:
    virtual ~QNRichEditDelegate() = default;
    virtual void onRichTextChanged(QNRichEdit* edit, const char* text, unsigned len) {}
};
