/*
 * Shows the loading cover and drives it with two timers, one that swaps the backgrounds and one
 * that advances the progress while the fake mode is on. Both the timer and outside callers go
 * through setPercent, which updates bar, cursor and label together. A picture that cannot be
 * loaded leaves its pointer null, and the code that uses these parts checks for that, so the cover
 * still works without them.
 */
#include "Scene/LoadingLayer.h"

#include <algorithm>
#include <cstdio>

#include "Util/VisibleRect.h"
#include "gui/QNHealthBar.h"
#include "gui/QNLableTTF.h"
#include "eng/FadeIn.h"
#include "eng/FadeOut.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Sprite.h"

LoadingLayer* LoadingLayer::s_current = nullptr;

namespace {
eng::Sprite* picture(const char* name) {
    eng::Sprite* s = eng::Sprite::create(name);
    if (!s) eng::log("loading screen: picture %s is missing, left out", name);
    return s;
}
} // namespace

LoadingLayer::LoadingLayer() {
    // The first living layer stays current: one created meanwhile does not replace it, and close()
    // does not reach that one.
    if (!s_current) s_current = this;
}

LoadingLayer::~LoadingLayer() {
    if (s_current == this) s_current = nullptr;
}

LoadingLayer* LoadingLayer::create() {
    auto* layer = new LoadingLayer;  // autoreleased by its base
    if (!layer->init()) return nullptr;
    layer->build();
    return layer;
}

bool LoadingLayer::build() {
    eng::Vec2 centre = VisibleRect::center();
    float left = VisibleRect::left().x, bottom = VisibleRect::bottom().y;
    const char* backgrounds[] = {"gameui/loading1.jpg", "gameui/loading2.jpg"};
    for (int i = 0; i < 2; ++i) {
        if (eng::Sprite* bg = picture(backgrounds[i])) {
            bg->setPosition(centre);
            // The tags 100 and 101 are how changeSprite finds a background by its index; one that
            // was left out is simply not found there.
            addChild(bg, -1, kBackgroundTag + i);
        }
    }
    if ((barBackground_ = picture("gui/loding_bg.png"))) {
        barBackground_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        barBackground_->setPosition(eng::Vec2(centre.x, bottom + 50));
        addChild(barBackground_, 0);
    }
    // Bar and cursor share this origin. On a visible width of 960 the 800 wide bar leaves 80 free
    // on both sides.
    barX_ = static_cast<int>(left + 80);
    barY_ = static_cast<int>(bottom + 17);
    if (eng::Scale9Sprite* fill = eng::Scale9Sprite::create("gui/loding_bar.png")) {
        int height = static_cast<int>(fill->getOriginalSize().height);
        bar_ = QNHealthBar::nodeWithSprite(nullptr, fill, 0, kBarWidth, height, "", 0);
    }
    if (bar_) {
        bar_->setAnchorPoint(eng::Vec2(0, 0));
        bar_->setPosition(eng::Vec2(static_cast<float>(barX_), static_cast<float>(barY_)));
        addChild(bar_, 1);
    } else {
        eng::log("loading screen: picture gui/loding_bar.png is missing, no bar");
    }
    if ((cursor_ = picture("gui/loding_cursor.png"))) {
        cursor_->setAnchorPoint(eng::Vec2(0.5f, 0));
        cursor_->setPosition(eng::Vec2(static_cast<float>(barX_), static_cast<float>(barY_)));
        addChild(cursor_, 2);
    }
    if ((label_ = QNLableTTF::create("0%", kFont, kFontSize))) {
        label_->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        label_->setPosition(eng::Vec2(centre.x, static_cast<float>(barY_ + 32)));
        addChild(label_, 3);
    }
    schedule([this](float dt) { changeSprite(dt); }, "changeSprite", kChangeSeconds);
    schedule([this](float dt) { updateProgress(dt); }, "progress", kStepSeconds);
    return true;
}

void LoadingLayer::close() {
    // s_current is not reset here but in the destructor, so it stays set for as long as something
    // else still holds the layer.
    if (s_current) s_current->removeFromParent();
}

void LoadingLayer::changeSprite(float) {
    // The index alternates between 0 and 1. It starts at 1, so the first step fades out the
    // background tagged 101 and fades in the one tagged 100.
    int next = backgroundIndex_ + 1 > 1 ? 0 : backgroundIndex_ + 1;
    if (eng::Node* out = getChildByTag(kBackgroundTag + backgroundIndex_)) out->runAction(eng::FadeOut::create(kFadeSeconds));
    if (eng::Node* in = getChildByTag(kBackgroundTag + next)) in->runAction(eng::FadeIn::create(kFadeSeconds));
    backgroundIndex_ = next;
}

void LoadingLayer::updateProgress(float) {
    if (!fake_) return;
    int p = percent_ + kFakeStep;
    // From 0 the bar is full after 20 steps, about 1.2 s. A start off the grid is cut: 97 gives
    // 102, shown as 100. The timer keeps running afterwards and sets 100 again until the fake mode
    // is switched off.
    setPercent(p > 99 ? 100 : p);
}

void LoadingLayer::setPercent(int p) {
    // The value is kept as given, and the label prints it unclamped; only the cursor uses the
    // clamped one.
    percent_ = p;
    if (bar_) bar_->setPercent(p);
    // The cursor marks the bar's end, which a value outside 0..100 would leave.
    int shown = std::clamp(p, 0, 100);
    if (cursor_)
        cursor_->setPosition(eng::Vec2(static_cast<float>(barX_ + shown * kBarWidth / 100), static_cast<float>(barY_)));
    if (label_) {
        char text[16];
        // The longest text, -2147483648%, takes 13 bytes with its terminator.
        std::snprintf(text, sizeof text, "%d%%", p);
        label_->setString(text);
    }
}

void LoadingLayer::setBarVisible(bool on) {
    barVisible_ = on;
    for (eng::Node* n : {static_cast<eng::Node*>(label_), static_cast<eng::Node*>(barBackground_), static_cast<eng::Node*>(bar_),
                         static_cast<eng::Node*>(cursor_)})
        if (n) n->setVisible(on);
}
