#pragma once
// One RichText in a vertically scrolling view of fixed size: the text wraps at the view's
// width and scrolls when it is taller than the view. Links are touchable only where the
// view shows them.
#include "eng/ScrollView.h"
#include "eng/ScrollViewDelegate.h"

class RichText;

class QNRichTextScrollView : public eng::ScrollView, public eng::ScrollViewDelegate {
public:
    // Opens at the top of the text. The text keeps its own copy of the markup.
    static QNRichTextScrollView* create(const char* markup, int length, const eng::Size& viewSize);

    // A new layout, shown from its top.
    void setText(const char* markup, int length);
    // Shows the bottom of a text taller than the view; one that fits stays where it is.
    void scrollToEnd();

    RichText* getRichText() const { return richText_; }

    // An invisible view takes no touches.
    bool onTouchBegan(eng::Touch* touch) override;

private:
    bool initWithMarkup(const char* markup, int length, const eng::Size& viewSize);
    void scrollToTop();

    RichText* richText_ = nullptr;  // the container, owned by the node tree
};
