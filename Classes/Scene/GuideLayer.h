#pragma once
#include <vector>

#include "Common/CommonModalLayer.h"
#include "Scene/GuideRing.h"
#include "eng/Ref.h"

namespace eng {
class Action;
class ClippingNode;
class Scale9Sprite;
class Sprite;
}
class RichText;

// The tutorial overlay: the screen darkens except for a round spotlight on one node, a pen
// and six stars circle the spotlight and a tip box stands beside it. A touch on the node
// closes the overlay and reaches the node; every other touch is swallowed. At most one is
// current: the newest.
class GuideLayer : public CommonModalLayer {
public:
    static constexpr int kMaskOpacity = 110;
    static constexpr int kStencilPoints = 200;
    static constexpr float kStencilStep = 0.03141593f;
    static constexpr int kTipWidth = 200;

    // Closes the current overlay and opens one on the node of that id in the running scene.
    // Takes the tracked text over (freed whatever happens); n <= 0 or no text: no tip.
    static void show(int nodeId, char* text, int n);
    static void close();
    static void show();
    static void hide();
    static GuideLayer* getInstance() { return _curInstance; }
    // Takes the text over like show. Null when the target is null or building fails.
    static GuideLayer* create(eng::Node* target, char* text, int n);
    ~GuideLayer() override;

    void onEnter() override;
    bool commonIsNeedClose(eng::Touch* touch) override;
    bool commonIsNeedPassby(eng::Touch* touch) override;

    eng::Vec2 getCentre() const { return centre_; }
    int getRadius() const { return radius_; }
    eng::ClippingNode* getMask() const { return mask_; }
    eng::Sprite* getPen() const { return pen_; }
    const std::vector<eng::Sprite*>& getStars() const { return stars_.sprites; }
    RichText* getTip() const { return tip_; }
    eng::Scale9Sprite* getTipBox() const { return tipBox_; }

    static GuideLayer* _curInstance;

private:
    GuideLayer() = default;
    bool initWithTarget(eng::Node* target, const char* text, int n);
    void addTip(const char* text, int n);
    bool inTarget(eng::Touch* touch) const;

    eng::Sprite* pen_ = nullptr;  // children
    eng::RefPtr<eng::Action> penAction_;
    GuideRing::Stars stars_;
    RichText* tip_ = nullptr;
    eng::Scale9Sprite* tipBox_ = nullptr;
    eng::ClippingNode* mask_ = nullptr;
    eng::Node* target_ = nullptr;  // not retained
    eng::Vec2 centre_;
    int width_ = 0, height_ = 0, radius_ = 0;
};
