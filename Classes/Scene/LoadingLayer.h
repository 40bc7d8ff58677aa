#pragma once
#include "Common/CommonModalLayer.h"

namespace eng {
class Node;
class Sprite;
}
class QNHealthBar;
class QNLableTTF;

// The loading cover: two backgrounds that cross-fade every 5 s, and a progress bar with a
// cursor at its end and a percent label; the progress can advance by itself. One
// instance at a time is the current one. While shown it swallows every touch.
class LoadingLayer : public CommonModalLayer {
public:
    static constexpr int kBackgroundTag = 100;  // and 101
    static constexpr int kBarWidth = 800;
    static constexpr float kChangeSeconds = 5.0f;
    static constexpr float kFadeSeconds = 1.0f;
    static constexpr float kStepSeconds = 0.06f;
    static constexpr int kFakeStep = 5;
    static constexpr const char* kFont = "FZHei-B01S";
    static constexpr float kFontSize = 20;

    static LoadingLayer* create();
    static LoadingLayer* getInstance() { return s_current; }
    // Removes the current loading layer from its parent; nothing when there is none.
    static void close();
    ~LoadingLayer() override;

    // Shows p on the bar and the label; the cursor stays within the bar (0 to 100).
    void setPercent(int percent);
    int getPercent() const { return percent_; }
    // The self-advancing progress; the shown percentage stays where it is.
    void setFake(bool on) { fake_ = on; }
    bool isFake() const { return fake_; }
    // The label, the bar's frame, the bar and the cursor together; the backgrounds stay.
    void setBarVisible(bool on);
    bool isBarVisible() const { return barVisible_; }

    // The bar's left and bottom edge in layer coordinates.
    int getBarX() const { return barX_; }
    int getBarY() const { return barY_; }
    QNHealthBar* getBar() const { return bar_; }
    eng::Sprite* getCursor() const { return cursor_; }
    QNLableTTF* getPercentLabel() const { return label_; }

    // One cross-fade step; the 5 s timer runs it.
    void changeSprite(float dt);

private:
    LoadingLayer();
    bool build();
    void updateProgress(float dt);
    static LoadingLayer* s_current;
    int backgroundIndex_ = 1;
    int percent_ = 0;
    bool fake_ = false;
    bool barVisible_ = true;
    int barX_ = 0, barY_ = 0;
    QNHealthBar* bar_ = nullptr;  // children of the layer, or null when a picture is missing
    eng::Sprite* cursor_ = nullptr;
    eng::Sprite* barBackground_ = nullptr;
    QNLableTTF* label_ = nullptr;
};
