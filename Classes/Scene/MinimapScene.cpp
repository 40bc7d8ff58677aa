/*
 * Assembles the minimap window and sorts taps from drags. Two scroll views, the minimap and the
 * world picture, lie on the same spot with one visible at a time, and their two switch buttons
 * share a spot in the same way. A touch is noted when it begins and judged when it ends; a short
 * one inside the visible minimap goes on to MinimapLayer as a tap. The touch and switch handlers
 * use the views untested, which holds because initWithMap fails if one can't be made.
 */
#include "Scene/MinimapScene.h"

#include <cmath>

#include "Common/GlobalData.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_login.h"
#include "Scene/MinimapLayer.h"
#include "Util/VisibleRect.h"
#include "eng/LayerColor.h"
#include "eng/Log.h"
#include "eng/Menu.h"
#include "eng/Scale9Sprite.h"
#include "eng/ScrollView.h"
#include "eng/Sprite.h"
#include "eng/Touch.h"
#include "gui/FontStyle.h"
#include "gui/QNButton.h"
#include "gui/QNLableTTF.h"

namespace {
eng::Scale9Sprite* nineSlice(const char* name) {
    eng::Scale9Sprite* s = eng::Scale9Sprite::create(name);
    if (!s) {
        eng::log("minimap: picture %s is missing", name);
        // An empty sprite stands in for a missing picture, so callers can size the result without
        // a null test.
        s = eng::Scale9Sprite::create();
    }
    return s;
}

void placeIn(eng::Node* parent, eng::Node* child, eng::Vec2 at, int z) {
    // Lets the result of a create call be passed straight in: a button that could not be made is
    // just left out.
    if (!child) return;
    child->setPosition(at);
    parent->addChild(child, z);
}
} // namespace

MinimapScene* MinimapScene::_minimapScene = nullptr;

MinimapScene* MinimapScene::getInstance() { return _minimapScene; }

MinimapScene::MinimapScene() {
    // Only the first live window registers itself; the destructor clears the slot only if it is
    // this window's.
    if (!_minimapScene) _minimapScene = this;
}

MinimapScene::~MinimapScene() {
    if (_minimapScene == this) _minimapScene = nullptr;
}

MinimapScene* MinimapScene::create(VelmoraMap* map) {
    // Without a grid the map has no pixel size: the scale would divide by zero.
    if (!map || map->getPixelWidth() <= 0 || map->getPixelHeight() <= 0) {
        eng::log("minimap: the map has no pixel size (no grid): no minimap");
        return nullptr;
    }
    auto* window = new MinimapScene;  // autoreleased by its base
    return window->initWithMap(map) ? window : nullptr;
}

bool MinimapScene::initWithMap(VelmoraMap* map) {
    if (!CommonModalLayer::init()) return false;
    const eng::Vec2 k = VisibleRect::center();
    // Offsets are measured from the centre of the visible area with y up, so at(0, 210) lies 210
    // points above it.
    auto at = [&](float dx, float dy) { return eng::Vec2(k.x + dx, k.y + dy); };

    eng::LayerColor* dimmer = eng::LayerColor::create(eng::Color4B(0, 0, 0, kDimAlpha));
    placeIn(this, dimmer, VisibleRect::leftBottom(), -3);
    eng::Scale9Sprite* frame = nineSlice("gui/frame_1.png");
    frame->setPreferredSize(eng::Size(kFrameWidth, kFrameHeight));
    placeIn(this, frame, k, -3);
    eng::Scale9Sprite* bar = nineSlice("gui/title_blue.png");
    // Only the width is stretched; the height stays that of the picture.
    bar->setPreferredSize(eng::Size(kTitleBarWidth, bar->getContentSize().height));
    placeIn(this, bar, at(0, 210), -2);
    // The map name comes from the server: it is the label's text, never a format.
    const char* name = map->getName();
    QNLableTTF* title = QNLableTTF::create(name ? name : "", FontStyle::FONT_HEI, static_cast<float>(kTitleSize));
    if (title) {
        title->setColor(eng::Color3B(255, 0, 0));
        title->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        placeIn(this, title, at(0, 210), 0);
    }

    eng::Menu* menu = eng::Menu::create();
    placeIn(this, menu, eng::Vec2(0, 0), 0);
    placeIn(menu, QNButton::create("gui/btn_close.png", [this](eng::Ref* s) { onClickClose(s); }), at(330, 210), 0);
    placeIn(menu,
            QNButton::create("gui/nbtn_blue.png", "飞回师门", FontStyle::BUTTON, [this](eng::Ref* s) { onCLickGoHome(s); }),
            at(262, -205), 0);
    worldMapButton_ =
        QNButton::create("gui/nbtn_blue.png", "世界地图", FontStyle::BUTTON, [this](eng::Ref* s) { onCLickWoldmap(s); });
    placeIn(menu, worldMapButton_, at(-250, -205), 0);
    minimapButton_ =
        QNButton::create("gui/nbtn_blue.png", "小地图", FontStyle::BUTTON, [this](eng::Ref* s) { onCLickMinimap(s); });
    placeIn(menu, minimapButton_, at(-250, -205), 0);
    // The window opens on the minimap, so the button leading back to it starts hidden beneath the
    // world map one.
    if (minimapButton_) minimapButton_->setVisible(false);

    minimap_ = MinimapLayer::create(map);
    if (!minimap_) return false;
    const eng::Size viewSize(kViewWidth, kViewHeight);
    // The minimap layer is the view's content, and its follow() scrolls this view.
    minimapView_ = eng::ScrollView::create(viewSize, minimap_);
    if (!minimapView_) return false;
    // Subtracting half the view's size from the centre gives its bottom-left corner, which centres
    // it.
    placeIn(this, minimapView_, at(-kViewWidth / 2, -kViewHeight / 2), 0);

    eng::Sprite* world = eng::Sprite::create("gameui/worldmap.jpg");
    if (!world) {
        eng::log("minimap: picture gameui/worldmap.jpg is missing");
        // The empty sprite keeps worldView_ available to the switch handlers even without the
        // picture.
        world = eng::Sprite::create();
    }
    worldView_ = eng::ScrollView::create(viewSize, world);
    if (!worldView_) return false;
    placeIn(this, worldView_, at(-kViewWidth / 2, -kViewHeight / 2), 0);
    worldView_->setVisible(false);
    return true;
}

bool MinimapScene::commonTouchBegan(eng::Touch* touch) {
    touchStart_ = touch->getLocation();
    // Each touch that arrives here stops the following, wherever it lands and whichever view is
    // showing.
    minimap_->onTouchBegin(minimap_->convertToNodeSpace(touchStart_));
    return true;
}

bool MinimapScene::commonTouchEnded(eng::Touch* touch) {
    const eng::Vec2 end = touch->getLocation();
    // The axes are checked separately, and a move of exactly kTapSlop still counts as a tap. A
    // longer one is a drag and sets no target.
    if (std::fabs(end.x - touchStart_.x) > kTapSlop || std::fabs(end.y - touchStart_.y) > kTapSlop) return true;
    if (!minimapView_->isVisible()) return true;
    // Parts of the map scrolled out of the view are hidden: a tap on the frame around the
    // view is not a tap on them.
    if (!minimapView_->getViewRectInWorld().containsPoint(end)) return true;
    // Converted only now, because the layer may have scrolled since the touch began.
    minimap_->onTouchEnd(minimap_->convertToNodeSpace(end));
    return true;
}

// Removal may release the last reference to this window, so no member may be used after it.
void MinimapScene::onClickClose(eng::Ref*) { removeFromParentAndCleanup(true); }

void MinimapScene::onCLickGoHome(eng::Ref*) {
    // The request carries the main role's id, so without a main role nothing is sent.
    if (VelmoraRole* me = GlobalData::getMainRole()) velmora_send_1_9(me->roleId);
}

// Sets all four visibilities rather than toggling them, so a repeated call changes nothing. The
// buttons may be null, the views not.
void MinimapScene::onCLickWoldmap(eng::Ref*) {
    worldView_->setVisible(true);
    if (minimapButton_) minimapButton_->setVisible(true);
    minimapView_->setVisible(false);
    if (worldMapButton_) worldMapButton_->setVisible(false);
}

// The exact reverse of onCLickWoldmap; a view or button added to one handler needs its counterpart
// in the other.
void MinimapScene::onCLickMinimap(eng::Ref*) {
    worldView_->setVisible(false);
    if (minimapButton_) minimapButton_->setVisible(false);
    minimapView_->setVisible(true);
    if (worldMapButton_) worldMapButton_->setVisible(true);
}
