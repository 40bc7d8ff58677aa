#pragma once
#include "Common/CommonModalLayer.h"

namespace eng {
class Label;
}

// The new-player story: black, three lines of the back story fading in and out one after
// the other; 8.5 s in, the server hears the story is over. It takes every touch and stays
// until the battle start removes it.
class GameSceneGuideLayer : public CommonModalLayer {
public:
    static constexpr int kLines = 3;
    static constexpr const char* kFont = "fonts/FZLiShu-S01S.ttf";
    static constexpr float kFontSize = 40;
    static constexpr float kLineWidth = 500, kLineHeight = 200;

    static GameSceneGuideLayer* create();
    bool init() override;
    void onEnter() override;
    // Tells the server the story is over (0x105D with the main role's id).
    void onPlayOver();

    eng::Label* getLine(int i) const { return i >= 0 && i < kLines ? lines_[i] : nullptr; }
    static const char* lineText(int i);

private:
    GameSceneGuideLayer() = default;
    eng::Label* lines_[kLines] = {};  // children
};
