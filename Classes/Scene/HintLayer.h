#pragma once
#include <vector>

#include "Common/CommonModalLayer.h"
#include "Scene/GuideRing.h"
#include "eng/Ref.h"

namespace eng {
class Action;
class Sprite;
}

// The star hint: six stars circling on a node. Every touch passes through it; a touch on
// the node removes it.
class HintLayer : public CommonModalLayer {
public:
    // The tag the status display gives the hint on its node.
    static constexpr int kTag = 1000;
    static constexpr int kZ = 100;

    // A hint on the node, added to it at z kZ, anchored at (0, 0) at (0, 0); null for a null
    // node or when the hint cannot be built.
    static HintLayer* addTo(eng::Node* node);
    // The same for the node of that id in the running scene; null when there is none.
    static HintLayer* show(int nodeId);
    static HintLayer* create(eng::Node* node);
    ~HintLayer() override;

    void onEnter() override;
    bool commonIsNeedClose(eng::Touch* touch) override;
    bool commonIsNeedPassby(eng::Touch* touch) override;

    const std::vector<eng::Sprite*>& getStars() const { return stars_.sprites; }

private:
    HintLayer();
    bool initWithNode(eng::Node* node);

    GuideRing::Stars stars_;
    int width_ = 0, height_ = 0;
};
