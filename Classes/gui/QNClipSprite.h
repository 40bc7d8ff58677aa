#pragma once
// A picture shown only over the left part of its width: the node draws its picture through
// a scissor covering `percent` percent of the picture's on-screen width. The picture itself
// is never stretched. The fill of every progress bar.
//
// The scissor nests: it is the intersection with the scissor in force when the picture is
// drawn (a scroll view's, another clip sprite's), and that one is put back afterwards, so a
// bar inside a node list stays clipped by the list.
#include <cstdint>

#include "eng/Node.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"

class QNClipSprite : public eng::Node {
public:
    // Both autoreleased; null for a null picture. The picture is anchored and placed at
    // (0, 0) and becomes the node's child.
    static QNClipSprite* nodeWithSprite(eng::Sprite* sprite);
    // The nine-slice is sized width x height.
    static QNClipSprite* nodeWithSprite(eng::Scale9Sprite* sprite, int width, int height);

    // Negative values count as 0; values above 100 are kept (the whole picture shows).
    void setPercent(int p);
    int getPercent() const { return percent; }
    int getClipWidth() const { return clipWidth; }
    int getClipHeight() const { return clipHeight; }

    // The picture's rectangle on screen: the world origin of the node, and the picture size
    // times the product of the scales up to the root; a mirrored axis starts that much
    // further to the left (or below) and keeps a positive extent.
    eng::Rect getViewRect() const;

    void visit(eng::Renderer& renderer, const eng::AffineTransform& parentToWorld, uint8_t parentOpacity) override;

protected:
    void beforeDraw(eng::Renderer& renderer);
    void onBeforeDraw();
    void afterDraw(eng::Renderer& renderer);
    void onAfterDraw();

private:
    QNClipSprite() = default;
    bool initWithSprite(eng::Sprite* s);
    bool initWithSprite(eng::Scale9Sprite* s, int width, int height);

    eng::Sprite* sprite = nullptr;              // child; the node tree holds it
    eng::Scale9Sprite* scale9Sprite = nullptr;  // child; the node tree holds it
    int32_t clipWidth = 0, clipHeight = 0;
    int32_t percent = 100;
    // The scissor in force before ours, put back after the picture.
    bool enclosingOn_ = false;
    eng::Rect enclosing_;
};
