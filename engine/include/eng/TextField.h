#pragma once
// An input line fed by the on-screen keyboard through the IME dispatcher.
//
// Keyboard input (insertText, deleteBackward) goes through the delegate, which may
// refuse each step:
//   - a run is cut at its first line feed; a non-empty head is offered and appended
//     unless refused;
//   - if the run had a line feed, "\n" is offered next and, unless refused, the field
//     detaches from the keyboard; a line feed is never appended;
//   - deleting offers the last UTF-8 character, then removes it unless refused.
// setString replaces the text without asking anyone. The placeholder is shown while
// the text is empty and is never returned by getString.
#include <cstddef>
#include <string>
#include <string_view>

#include "eng/Node.h"

namespace eng {

class TextFieldDelegate;

class TextField : public Node {
public:
    static TextField* create();
    static TextField* create(const std::string& placeholder, const std::string& fontName, float fontSize,
                             const Size& dimensions = Size());
    ~TextField() override;

    void setFontName(std::string name) { fontName_ = std::move(name); }
    const std::string& getFontName() const { return fontName_; }
    void setFontSize(float size) { fontSize_ = size; }
    float getFontSize() const { return fontSize_; }
    // The field's box: its content size follows the dimensions.
    void setDimensions(const Size& d) { setContentSize(d); }
    const Size& getDimensions() const { return getContentSize(); }

    void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
    const std::string& getPlaceholder() const { return placeholder_; }
    void setPlaceholderColor(const Color4B& c) { placeholderColor_ = c; }
    const Color4B& getPlaceholderColor() const { return placeholderColor_; }

    void setString(std::string text) { text_ = std::move(text); }
    const std::string& getString() const { return text_; }
    // Characters in UTF-8 code points (a stray continuation byte does not count).
    size_t getCharCount() const { return codePointCount(text_); }

    void setDelegate(TextFieldDelegate* d) { delegate_ = d; }  // not owned
    TextFieldDelegate* getDelegate() const { return delegate_; }

    // Both return whether the field is attached afterwards / detached afterwards;
    // the delegate may refuse either.
    bool attachWithIME();
    bool detachWithIME();
    bool isAttachedWithIME() const;

    // Keyboard input, as the IME dispatcher hands it over.
    void insertText(std::string_view run);
    void deleteBackward();

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

    static size_t codePointCount(std::string_view s);
    // Byte length of the last UTF-8 character of s (0 for an empty s; 1 for a stray byte).
    static size_t lastCharLength(std::string_view s);

private:
    std::string fontName_;
    float fontSize_ = 12;
    std::string placeholder_;
    Color4B placeholderColor_{127, 127, 127, 255};
    std::string text_;
    TextFieldDelegate* delegate_ = nullptr;
};

} // namespace eng
