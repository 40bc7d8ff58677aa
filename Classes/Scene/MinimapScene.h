#pragma once
#include "Common/CommonModalLayer.h"
#include "eng/Geometry.h"

namespace eng {
class Ref;
class ScrollView;
class Touch;
}
class MinimapLayer;
class QNButton;
class VelmoraMap;

// The map window over the running scene: the current map shrunk into a scroll view with its
// NPCs, place names and the own marker, where a tap walks the main role; a button asking the
// server to send the role home, a toggle to a fixed world-map picture and back, and close.
// It claims every touch while it is up, so the map and the status display below take none.
class MinimapScene : public CommonModalLayer {
public:
    // The window for the map, or null (one log line) when the map has no pixel size.
    static MinimapScene* create(VelmoraMap* map);
    // The open window, or null.
    static MinimapScene* getInstance();
    ~MinimapScene() override;

    virtual bool initWithMap(VelmoraMap* map);

    // Remembers where the touch began; the minimap stops following.
    bool commonTouchBegan(eng::Touch* touch) override;
    // A tap (at most kTapSlop points along each axis) on the shown minimap walks there.
    bool commonTouchEnded(eng::Touch* touch) override;

    void onClickClose(eng::Ref* sender);
    void onCLickGoHome(eng::Ref* sender);
    void onCLickWoldmap(eng::Ref* sender);
    void onCLickMinimap(eng::Ref* sender);

    MinimapLayer* getMinimap() const { return minimap_; }
    eng::ScrollView* getMinimapView() const { return minimapView_; }
    eng::ScrollView* getWorldView() const { return worldView_; }
    QNButton* getWorldMapButton() const { return worldMapButton_; }
    QNButton* getMinimapButton() const { return minimapButton_; }

    static constexpr float kViewWidth = 680, kViewHeight = 360;
    static constexpr float kFrameWidth = 700, kFrameHeight = 460, kTitleBarWidth = 760;
    static constexpr float kTapSlop = 10;
    static constexpr int kTitleSize = 30;
    static constexpr int kDimAlpha = 128;

private:
    MinimapScene();

    static MinimapScene* _minimapScene;

    MinimapLayer* minimap_ = nullptr;        // inside minimapView_
    eng::Vec2 touchStart_;
    eng::ScrollView* minimapView_ = nullptr;  // a child
    eng::ScrollView* worldView_ = nullptr;    // a child
    QNButton* worldMapButton_ = nullptr;      // in the menu
    QNButton* minimapButton_ = nullptr;       // in the menu
};
