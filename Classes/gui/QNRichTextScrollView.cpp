/*
 * Uses the RichText itself as the scroll container, so the text's own height decides how far the
 * view scrolls. Loading and replacing a text both go through scrollToTop, and scrollToEnd goes to
 * the opposite limit.
 */
#include "gui/QNRichTextScrollView.h"

#include "gui/RichText.h"

QNRichTextScrollView* QNRichTextScrollView::create(const char* markup, int length, const eng::Size& viewSize) {
    auto* view = new QNRichTextScrollView();
    if (!view->initWithMarkup(markup, length, viewSize)) {
        delete view;
        return nullptr;
    }
    view->autorelease();
    return view;
}

bool QNRichTextScrollView::initWithMarkup(const char* markup, int length, const eng::Size& viewSize) {
    if (!initWithViewSize(viewSize)) return false;
    RichText* text = RichText::create(markup, length);
    if (!text) return false;
    // The width fixes the wrapping and with it the height, so it is set before scrollToTop
    // measures the container.
    text->setWidth(static_cast<int>(viewSize.width));
    text->setPosition(0, 0);
    text->setClipSize(viewSize);
    setContainer(text);
    richText_ = text;
    scrollToTop();
    setDirection(Direction::Vertical);
    setTouchEnabled(true);
    updateInset();
    setDelegate(this);
    return true;
}

void QNRichTextScrollView::scrollToTop() { setContentOffset(eng::Vec2(0, minContainerOffset().y), false); }

void QNRichTextScrollView::setText(const char* markup, int length) {
    richText_->setText(markup, length);
    scrollToTop();
}

void QNRichTextScrollView::scrollToEnd() {
    // A minimum below 0 means that the text is taller than the view.
    if (minContainerOffset().y < 0) setContentOffset(eng::Vec2(0, maxContainerOffset().y), false);
}

bool QNRichTextScrollView::onTouchBegan(eng::Touch* touch) {
    if (!isVisibleInTree()) return false;
    return ScrollView::onTouchBegan(touch);
}
