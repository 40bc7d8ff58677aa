#pragma once
// The client's progress bar: a background picture, a fill picture of which only the left
// `percent` percent shows (QNClipSprite), and an optional centred rich-text caption. The
// bar's own content size stays 0 x 0; its pictures start at its origin.
#include "eng/Node.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"

class QNClipSprite;
class RichText;

class QNHealthBar : public eng::Node {
public:
    static constexpr int kBackgroundZ = 0, kFillZ = 1, kCaptionZ = 2;

    // Either picture may be null. No caption. Autoreleased.
    static QNHealthBar* nodeWithSprite(eng::Sprite* background, eng::Sprite* fill, int percent);
    // The fill nine-slice is sized width x height (the background's size is the caller's);
    // the caption is centred at (width / 2, height / 2), integer halves. The caption keeps its
    // own copy of the markup.
    static QNHealthBar* nodeWithSprite(eng::Scale9Sprite* background, eng::Scale9Sprite* fill, int percent,
                                       int width, int height, const char* caption, int captionLength);

    // Ignored by a bar without a fill.
    void setPercent(int p);
    // Only for bars made with a caption.
    void setText(const char* markup, int length);

    QNClipSprite* getFill() const { return fill; }
    RichText* getCaption() const { return caption; }

private:
    QNHealthBar() = default;
    bool initWithSprite(eng::Node* background, QNClipSprite* clip, int percent);

    QNClipSprite* fill = nullptr;  // children; the node tree holds them
    RichText* caption = nullptr;
};
