/*
 * Puts six circling stars on a node as its child, so they move with it. show finds the node by id
 * and passes it to addTo, which has create build the stars before attaching the hint; the circling
 * starts each time the hint enters a scene.
 */
#include "Scene/HintLayer.h"

#include <algorithm>

#include "Scene/GuideRing.h"
#include "eng/Action.h"
#include "eng/Director.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/Touch.h"

HintLayer::HintLayer() = default;

HintLayer::~HintLayer() {
    stars_.clear();
}

HintLayer* HintLayer::create(eng::Node* node) {
    if (!node) return nullptr;
    auto* hint = new HintLayer;  // autoreleased by its base
    if (!hint->initWithNode(node)) return nullptr;
    return hint;
}

bool HintLayer::initWithNode(eng::Node* node) {
    if (!init()) return false;
    setIgnoreAnchorPointForPosition(false);
    width_ = static_cast<int>(node->getContentSize().width);
    height_ = static_cast<int>(node->getContentSize().height);
    // Centre and radius are in the hint's own space, which starts at the node's corner. Halves are
    // whole numbers: a node of 101 by 60 gives centre (50, 30) and radius 30.
    const eng::Vec2 centre(static_cast<float>(width_ / 2), static_cast<float>(height_ / 2));
    const auto ring = GuideRing::points(centre, std::min(width_, height_) / 2);
    stars_.add(this, ring);
    setContentSize(node->getContentSize());
    return true;
}

HintLayer* HintLayer::addTo(eng::Node* node) {
    // create turns a null node away, so show may pass on a failed lookup and node is valid at
    // addChild below.
    HintLayer* hint = create(node);
    if (!hint) return nullptr;
    hint->setAnchorPoint(eng::Vec2(0, 0));
    hint->setPosition(0, 0);
    node->addChild(hint, kZ);
    return hint;
}

HintLayer* HintLayer::show(int nodeId) {
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    return running ? addTo(running->findById(nodeId)) : nullptr;
}

void HintLayer::onEnter() {
    CommonModalLayer::onEnter();
    stars_.restart();
}

bool HintLayer::commonIsNeedClose(eng::Touch* touch) {
    if (!isVisible()) return false;
    // The touch is converted into the hint's space, so the test stays right after the node has
    // moved; the edges count as inside.
    const eng::Vec2 p = convertToNodeSpace(touch->getLocation());
    return p.x >= 0 && p.y >= 0 && p.x <= static_cast<float>(width_) && p.y <= static_cast<float>(height_);
}

bool HintLayer::commonIsNeedPassby(eng::Touch*) { return true; }
