/*
 * Assembles a progress bar from a background, a clipped fill and a caption, stacked by z-order
 * from the bar's origin. Both factories wrap the fill in a QNClipSprite and share initWithSprite;
 * only the nine-slice one adds a caption. Later changes of percent and text are passed on to those
 * children.
 */
#include "gui/QNHealthBar.h"

#include "gui/QNClipSprite.h"
#include "gui/RichText.h"

QNHealthBar* QNHealthBar::nodeWithSprite(eng::Sprite* background, eng::Sprite* fillSprite, int percent) {
    auto* bar = new QNHealthBar;
    // A null fill picture gives a null clip, and the bar is then built with its background alone.
    if (!bar->initWithSprite(background, fillSprite ? QNClipSprite::nodeWithSprite(fillSprite) : nullptr, percent)) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

QNHealthBar* QNHealthBar::nodeWithSprite(eng::Scale9Sprite* background, eng::Scale9Sprite* fillSprite, int percent,
                                         int width, int height, const char* markup, int length) {
    auto* bar = new QNHealthBar;
    QNClipSprite* clip = fillSprite ? QNClipSprite::nodeWithSprite(fillSprite, width, height) : nullptr;
    if (!bar->initWithSprite(background, clip, percent)) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    bar->caption = RichText::create(markup, length);
    // If no caption was created the bar is still returned, and setText then does nothing.
    if (bar->caption) {
        bar->caption->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        // The integer division drops an odd half: a width of 125 puts the caption at x 62.
        bar->caption->setPosition(eng::Vec2(static_cast<float>(width / 2), static_cast<float>(height / 2)));
        bar->addChild(bar->caption, kCaptionZ);
    }
    return bar;
}

bool QNHealthBar::initWithSprite(eng::Node* background, QNClipSprite* clip, int percent) {
    if (!init()) return false;
    if (background) {
        background->setAnchorPoint(eng::Vec2(0, 0));
        background->setPosition(eng::Vec2(0, 0));
        addChild(background, kBackgroundZ);
    }
    if (clip) {
        clip->setAnchorPoint(eng::Vec2(0, 0));
        clip->setPosition(eng::Vec2(0, 0));
        // The clip sprite does the range check, so a starting percent of -5 shows as 0.
        clip->setPercent(percent);
        addChild(clip, kFillZ);
        fill = clip;
    }
    return true;
}

void QNHealthBar::setPercent(int p) {
    if (fill) fill->setPercent(p);
}

void QNHealthBar::setText(const char* markup, int length) {
    if (caption) caption->setText(markup, length);
}
