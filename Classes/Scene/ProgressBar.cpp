/*
 * Draws a bar as a plain node holding one stretched fill, found again by its tag. The node's own
 * size stores the full width and height, so it must be set before the first percentage is applied.
 */
#include "Scene/ProgressBar.h"

#include <algorithm>

#include "eng/Node.h"
#include "eng/Scale9Sprite.h"

namespace {
constexpr int kFillTag = 1;
}

eng::Node* ProgressBar::create(const std::string& fillPicture, int width) {
    eng::Scale9Sprite* fill = eng::Scale9Sprite::create(fillPicture);
    if (!fill) return nullptr;
    eng::Node* bar = eng::Node::create();
    float height = fill->getOriginalSize().height;
    bar->setContentSize(eng::Size(static_cast<float>(width), height));
    bar->setAnchorPoint(eng::Vec2(0, 0));
    fill->setAnchorPoint(eng::Vec2(0, 0));
    fill->setPosition(eng::Vec2(0, 0));
    bar->addChild(fill, 1, kFillTag);
    setPercent(bar, 0);
    return bar;
}

void ProgressBar::setPercent(eng::Node* bar, int percent) {
    auto* fill = bar ? dynamic_cast<eng::Scale9Sprite*>(bar->getChildByTag(kFillTag)) : nullptr;
    if (!fill) return;
    // On a 300-wide bar, 25 gives 75 and 150 is clamped to the full 300.
    float width = bar->getContentSize().width * static_cast<float>(std::clamp(percent, 0, 100)) / 100;
    fill->setContentSize(eng::Size(width, bar->getContentSize().height));
    // A zero-width fill is hidden, and its width is then reported as 0.
    fill->setVisible(width > 0);
}

float ProgressBar::shownWidth(eng::Node* bar) {
    auto* fill = bar ? dynamic_cast<eng::Scale9Sprite*>(bar->getChildByTag(kFillTag)) : nullptr;
    return fill && fill->isVisible() ? fill->getContentSize().width : 0;
}
