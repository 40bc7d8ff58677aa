/*
 * Darkens the screen around a round hole over one node and lets touches through on that node
 * alone. The static show looks the node up in the running scene and hands it to create, which
 * builds mask, pen, stars and tip in one go and then frees the text. Position and size of the node
 * are read once during the build, so the spotlight does not follow a node that moves later. The
 * circling begins in onEnter, from clones of actions the overlay keeps.
 */
#include "Scene/GuideLayer.h"

#include <algorithm>
#include <cmath>

#include "Common/GlobalData.h"
#include "Scene/GuideRing.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Action.h"
#include "eng/ClippingNode.h"
#include "eng/Director.h"
#include "eng/DrawNode.h"
#include "eng/LayerColor.h"
#include "eng/Log.h"
#include "eng/Scale9Sprite.h"
#include "eng/Scene.h"
#include "eng/Sprite.h"
#include "eng/Touch.h"
#include "gui/RichText.h"

GuideLayer* GuideLayer::_curInstance = nullptr;

GuideLayer::~GuideLayer() {
    penAction_.reset();
    stars_.clear();
    // A newer overlay may already be current when this one is destroyed, and its pointer must
    // survive.
    if (_curInstance == this) _curInstance = nullptr;
}

void GuideLayer::show(int nodeId, char* text, int n) {
    close();
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    eng::Node* target = running ? running->findById(nodeId) : nullptr;
    if (!target) {
        eng::log("GuideLayer: no node %d on screen", nodeId);
        // create frees the text on all its paths, so only this return, which never reaches create,
        // has to free it here.
        if (text) VELMORA_FREE(text);
        return;
    }
    GuideLayer* guide = create(target, text, n);
    if (!guide) return;
    guide->setAnchorPoint(eng::Vec2(0, 0));
    guide->setPosition(0, 0);
    running->addChild(guide, 0);
    // The overlay is added to the scene even then, so the show() without arguments can reveal it
    // later.
    if (GlobalData::isNewPlayerEnter()) guide->setVisible(false);
}

void GuideLayer::close() {
    if (_curInstance) _curInstance->removeFromParentAndCleanup(true);
}

void GuideLayer::show() {
    if (_curInstance) _curInstance->setVisible(true);
}

void GuideLayer::hide() {
    if (_curInstance) _curInstance->setVisible(false);
}

GuideLayer* GuideLayer::create(eng::Node* target, char* text, int n) {
    GuideLayer* guide = nullptr;
    if (target) {
        guide = new GuideLayer;  // autoreleased by its base
        if (!guide->initWithTarget(target, text, n)) guide = nullptr;
    }
    // Freed only now because initWithTarget still reads the text for the tip.
    if (text) VELMORA_FREE(text);
    if (guide) _curInstance = guide;  // the newest is current, whatever waits for destruction
    return guide;
}

bool GuideLayer::initWithTarget(eng::Node* target, const char* text, int n) {
    if (!init()) return false;
    target_ = target;
    width_ = static_cast<int>(target->getContentSize().width);
    height_ = static_cast<int>(target->getContentSize().height);
    // Half the shorter side: a node of 120 by 80 gives 40. The circle stays inside the node, whose
    // corners are therefore dark although inTarget accepts touches there.
    radius_ = std::min(width_, height_) / 2;
    const eng::Vec2 anchor = target->getAnchorPoint();
    // The node's centre in its parent's space. With x 30, width 100 and anchor 0 it is 30 + 0.5 *
    // 100 = 80; with anchor 1 it is 30 - 50 = -20.
    const eng::Vec2 local(target->getPositionX() + (0.5f - anchor.x) * static_cast<float>(width_),
                          target->getPositionY() + (0.5f - anchor.y) * static_cast<float>(height_));
    if (target->getParent()) {
        centre_ = target->getParent()->convertToWorldSpace(local);
    } else {
        // A target on its own: its position is already in its own parent-less space.
        centre_ = target->convertToWorldSpace(eng::Vec2(static_cast<float>(width_) / 2, static_cast<float>(height_) / 2));
    }

    eng::LayerColor* dim = eng::LayerColor::create(eng::Color4B(0, 0, 0, kMaskOpacity));
    eng::DrawNode* circle = eng::DrawNode::create();
    std::vector<eng::Vec2> poly(kStencilPoints);
    for (int i = 0; i < kStencilPoints; ++i) {
        // 200 steps of 0.03141593 rad add up to 6.283186, one full turn, so the polygon closes
        // without repeating its first point.
        const float a = static_cast<float>(i) * kStencilStep;
        poly[static_cast<size_t>(i)] =
            eng::Vec2(std::cos(a) * static_cast<float>(radius_), std::sin(a) * static_cast<float>(radius_));
    }
    circle->drawPolygon(poly.data(), kStencilPoints, eng::Color4F(1, 0, 0, 1), 0, eng::Color4F(0, 0, 0, 0));
    circle->setPosition(centre_);
    mask_ = eng::ClippingNode::create(circle);
    // Inverted, the clipping node draws the dim layer only outside the circle.
    mask_->setInverted(true);
    mask_->addChild(dim);
    addChild(mask_);

    const auto ring = GuideRing::points(centre_, radius_);
    pen_ = eng::Sprite::create("gui/btn_pen.png");
    // onEnter uses pen_ without a check, so a missing picture is replaced by an empty sprite.
    if (!pen_) pen_ = eng::Sprite::create();
    pen_->setAnchorPoint(eng::Vec2(0, 0));
    pen_->setPosition(ring[GuideRing::kPoints - 1]);
    addChild(pen_);
    // The pen starts on point 19 and the stars on 0 to 5. All run toward lower points at the same
    // pace, so the pen stays one point ahead of the first star.
    penAction_ = GuideRing::circling(ring, GuideRing::kPoints - 1);
    stars_.add(this, ring);
    if (text && n > 0) addTip(text, n);
    return true;
}

// The box opens toward the screen's centre, its corner on the spotlight's bounding square.
void GuideLayer::addTip(const char* text, int n) {
    struct Quadrant {
        const char* picture;
        float ax, ay;  // anchor of box and text
        int sx, sy;    // the corner's side of the centre
    };
    const float cx = centre_.x, cy = centre_.y;
    const eng::Vec2 v = VisibleRect::center();
    const Quadrant* q = nullptr;
    static const Quadrant kQuadrants[] = {{"gui/guide_bg1.png", 0, 1, +1, -1},
                                          {"gui/guide_bg2.png", 1, 1, -1, -1},
                                          {"gui/guide_bg3.png", 0, 0, +1, +1},
                                          {"gui/guide_bg4.png", 1, 0, -1, +1}};
    if (cx <= v.x && cy >= v.y) q = &kQuadrants[0];
    else if (cx > v.x && cy >= v.y) q = &kQuadrants[1];
    else if (cx < v.x && cy < v.y) q = &kQuadrants[2];
    else if (cx > v.x && cy < v.y) q = &kQuadrants[3];
    if (!q) return;  // on the centre line below the centre: no side is nearer
    const float r = static_cast<float>(radius_);
    // With the screen centre at (480, 320), a spotlight at (200, 500) and radius 40, the first
    // quadrant applies: the box's top left corner lands on (240, 460) and the box grows right and
    // down.
    const eng::Vec2 box(std::trunc(cx + q->sx * r), std::trunc(cy + q->sy * r));
    tipBox_ = eng::Scale9Sprite::create(q->picture);
    if (!tipBox_) tipBox_ = eng::Scale9Sprite::create();
    tipBox_->setAnchorPoint(eng::Vec2(q->ax, q->ay));
    tipBox_->setPosition(box);
    addChild(tipBox_);
    tip_ = RichText::create(text, n);
    tip_->setWidth(kTipWidth);
    tip_->setAnchorPoint(eng::Vec2(q->ax, q->ay));
    tip_->setPosition(box.x + 20.0f * q->sx, box.y + 20.0f * q->sy);
    addChild(tip_);
    // The text sits 20 inside the box's corner, so 40 more than its size leaves the same margin on
    // all four sides.
    tipBox_->setContentSize(eng::Size(tip_->getContentSize().width + 40, tip_->getContentSize().height + 40));
}

void GuideLayer::onEnter() {
    CommonModalLayer::onEnter();
    // Stopping first keeps two circlings from running at once when the overlay enters a scene
    // again; the kept action itself is never run, only its clones.
    pen_->stopAllActions();
    pen_->runAction(penAction_->clone());
    stars_.restart();
}

bool GuideLayer::inTarget(eng::Touch* touch) const {
    const eng::Vec2 p = convertToNodeSpace(touch->getLocation());
    // centre_ is in world coordinates, so the comparison relies on the overlay lying at the
    // scene's origin, where show puts it. The edges count as inside; the halves are whole numbers,
    // so width 101 reaches from 50 left of the centre to 51 right of it.
    const float left = centre_.x - static_cast<float>(width_ / 2), bottom = centre_.y - static_cast<float>(height_ / 2);
    return p.x >= left && p.x <= left + static_cast<float>(width_) && p.y >= bottom &&
           p.y <= bottom + static_cast<float>(height_);
}

// A hidden overlay is not closed by a touch on the node, so show() can still bring it back.
bool GuideLayer::commonIsNeedClose(eng::Touch* touch) { return isVisible() && inTarget(touch); }

bool GuideLayer::commonIsNeedPassby(eng::Touch* touch) { return inTarget(touch); }
