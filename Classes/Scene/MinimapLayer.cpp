/*
 * Builds the still parts of the shrunk map once and updates the moving parts on each draw.
 * initWithMap fixes scale_ and origin_ first, because layerPointOf uses them to place markers,
 * names and route points. draw queues onDraw, which asks liveMainRole whether this map still
 * applies, then moves the marker, draws the route and scrolls the parent view. A tap runs the same
 * mapping backwards to set the target that later draws lead the route to.
 */
#include "Scene/MinimapLayer.h"

#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/ScrollView.h"
#include "eng/Sprite.h"
#include "gui/FontStyle.h"
#include "gui/QNLableTTF.h"
#include "gui/RichText.h"

namespace {
const eng::Color4B kRouteColour(255, 0, 0, 128);

// A picture that is missing still gives a sprite, so nothing below needs a null test.
eng::Sprite* pictureOrEmpty(const char* name) {
    eng::Sprite* s = eng::Sprite::create(name);
    if (!s) {
        eng::log("minimap: picture %s is missing", name);
        s = eng::Sprite::create();
    }
    return s;
}

// The casts cut towards zero, so 12.9 becomes 12. This serves positions set while building; onDraw
// places the own marker unrounded.
eng::Vec2 truncated(eng::Vec2 p) {
    return eng::Vec2(static_cast<float>(static_cast<int>(p.x)), static_cast<float>(static_cast<int>(p.y)));
}
} // namespace

MinimapLayer* MinimapLayer::_minimapLayer = nullptr;

MinimapLayer* MinimapLayer::getInstance() { return _minimapLayer; }

MinimapLayer::MinimapLayer() {
    VELMORA_ADD_CLASS_ADDR(this);
    // The first live layer keeps the slot. A second one does not take it over, and the destructor
    // clears it only for the layer that holds it.
    if (!_minimapLayer) _minimapLayer = this;
}

MinimapLayer::~MinimapLayer() {
    if (_minimapLayer == this) _minimapLayer = nullptr;
    freeRoute();
}

MinimapLayer* MinimapLayer::create(VelmoraMap* map) {
    auto* layer = new MinimapLayer;  // autoreleased by its base
    // On failure the layer is left to the autorelease pool, so nothing is deleted here.
    return layer->initWithMap(map) ? layer : nullptr;
}

bool MinimapLayer::initWithMap(VelmoraMap* map) {
    if (!CommonLayer::init()) return false;
    // Every mapping divides by the scale, and the scale by the width.
    if (!map || map->getPixelWidth() <= 0 || map->getPixelHeight() <= 0) {
        eng::log("minimap: the map has no pixel size (no grid): nothing to show");
        return false;
    }
    map_ = map;
    const float w = static_cast<float>(map->getPixelWidth()), h = static_cast<float>(map->getPixelHeight());
    // One factor serves both axes: a map 3400 pixels wide gets 680 / 3400 = 0.2, and at 2000
    // pixels high it becomes 400 points high.
    scale_ = kWidth / w;
    origin_ = eng::Vec2(0, 0);

    eng::Sprite* picture = GameSceneMapLayer::createPicture(*map);
    picture->setScale(scale_);
    // Anchored at its bottom-left corner, the picture lines up with origin_, which layerPointOf
    // measures from.
    picture->setAnchorPoint(eng::Vec2(0, 0));
    picture->setPosition(origin_);
    addChild(picture, kPictureZ);
    setContentSize(eng::Size(kWidth, h * scale_));

    addNpcMarkers();
    ownMarker_ = pictureOrEmpty("gui/minimap_female.png");
    if (VelmoraRole* me = GlobalData::getMainRole())
        ownMarker_->setPosition(truncated(layerPointOf(static_cast<float>(me->getX()), static_cast<float>(me->getY()))));
    addChild(ownMarker_, kOwnMarkerZ);
    addPlaceNames();
    return true;
}

eng::Vec2 MinimapLayer::layerPointOf(float x, float y) const {
    const float h = static_cast<float>(map_ ? map_->getPixelHeight() : 0);
    // Only y is flipped. With scale 0.2, height 2000 and the origin at 0, map point (500, 300)
    // lands at (100, 340).
    return eng::Vec2(origin_.x + x * scale_, origin_.y + (h - y) * scale_);
}

// Runs once while building, so a marker stays where its NPC stood at that moment. Without a
// current scene or role layer the map simply has no NPC markers.
void MinimapLayer::addNpcMarkers() {
    GameScene* scene = GameScene::curGameScene;
    GameSceneRoleLayer* roles = scene ? scene->getRoleLayer() : nullptr;
    if (!roles) return;
    for (eng::Node* child : roles->getChildren()) {
        auto* npc = dynamic_cast<VelmoraNpcRole*>(child);
        if (!npc || npc->npcKind != 0) continue;
        const eng::Vec2 at =
            truncated(layerPointOf(static_cast<float>(npc->getX()), static_cast<float>(npc->getY())));
        eng::Sprite* marker = pictureOrEmpty("gui/minimap_npc.png");
        marker->setScale(kNpcMarkerScale);
        marker->setPosition(at);
        addChild(marker, kNpcMarkerZ);
        // An NPC without a name keeps the marker already added and gets no label.
        if (!npc->getRoleName() || npc->getRoleNamelen() < 1) continue;
        RichText* name = RichText::create(npc->getRoleName(), npc->getRoleNamelen());
        if (!name) continue;
        name->setLinksAllowed(false);  // a label to look at, never a link
        name->setScale(kNpcNameScale);
        name->setAnchorPoint(eng::Vec2(0, 0.5f));
        name->setPosition(at.x + kNpcNameGap, at.y);
        addChild(name, kNpcNameZ);
    }
}

void MinimapLayer::addPlaceNames() {
    const VelmoraMapHint* hints = map_->getHints();
    for (int i = 0; hints && i < map_->getHintCount(); ++i) {
        const VelmoraMapHint& hint = hints[i];
        if (!hint.text || hint.textLen <= 0) continue;
        // The text is copied by its stated length, so it need not end in a zero byte.
        QNLableTTF* label =
            QNLableTTF::create(std::string(hint.text, static_cast<size_t>(hint.textLen)), FontStyle::FONT_HEI,
                               static_cast<float>(kPlaceNameSize));
        if (!label) continue;
        label->setColor(eng::Color3B(hint.r, hint.g, hint.b));
        label->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        label->setPosition(truncated(layerPointOf(static_cast<float>(hint.x), static_cast<float>(hint.y))));
        addChild(label, kPlaceNameZ);
    }
}

VelmoraRole* MinimapLayer::liveMainRole() const {
    VelmoraRole* me = GlobalData::getMainRole();
    GameScene* scene = GameScene::curGameScene;
    GameSceneMapLayer* mapLayer = scene ? scene->getMapLayer() : nullptr;
    // Compares map objects, not their contents. onDraw and onTouchEnd both pass through this test,
    // so a map change silences drawing and taps alike.
    if (!me || !mapLayer || mapLayer->getMap() != map_.get()) return nullptr;
    return me;
}

void MinimapLayer::draw(eng::Renderer& renderer, const eng::AffineTransform& nodeToWorld) {
    // The layer stays alive until its command has run, whatever the frame does to it.
    eng::RefPtr<MinimapLayer> self(this);
    // The renderer is captured by reference, so the command has to run while that renderer exists.
    renderer.addCustomCommand(this, getGlobalZOrder(), nodeToWorld, [self, &renderer]() { self->onDraw(renderer); });
}

void MinimapLayer::onDraw(eng::Renderer& renderer) {
    VelmoraRole* me = liveMainRole();
    ownMarker_->setVisible(me != nullptr);
    if (!me) return;
    const eng::Vec2 marker = layerPointOf(static_cast<float>(me->getX()), static_cast<float>(me->getY()));
    ownMarker_->setPosition(marker);
    // Both coordinates start at -1, meaning no target yet; no route is searched or drawn until
    // onTouchEnd sets them.
    if (targetX_ >= 0 && targetY_ >= 0) {
        refreshRoute(*me);
        eng::Vec2 from = marker;
        for (int i = 0; i < routeCount_; ++i) {
            const eng::Vec2 to = layerPointOf(static_cast<float>(route_[i].x), static_cast<float>(route_[i].y));
            // Each segment starts where the last one ended, the first at the marker itself. With
            // no route points nothing is drawn.
            renderer.drawLine(from, to, kRouteColour, kRouteWidth);
            from = to;
        }
    }
    if (following_) follow();
}

// The route is a fresh search from where the role stands; while neither the role nor the
// target has moved since the last one, that search would find the same points.
void MinimapLayer::refreshRoute(const VelmoraRole& me) {
    if (searched_ && me.getX() == searchX_ && me.getY() == searchY_ && targetX_ == searchTargetX_ &&
        targetY_ == searchTargetY_)
        return;
    freeRoute();
    // Must come after freeRoute, which clears the flag. An empty result is remembered too, so a
    // target without a route is not searched again until it or the role moves.
    searched_ = true;
    searchX_ = me.getX();
    searchY_ = me.getY();
    searchTargetX_ = targetX_;
    searchTargetY_ = targetY_;
    map_->findPath(VelmoraRole::canFly(), searchX_, searchY_, static_cast<int>(targetX_), static_cast<int>(targetY_),
                   &routeCount_, &route_, false);
    // The drawing loop trusts routeCount_, so the count must not outlive a missing array.
    if (!route_) routeCount_ = 0;
}

void MinimapLayer::freeRoute() {
    VELMORA_FREE(route_);
    route_ = nullptr;
    routeCount_ = 0;
    searched_ = false;
}

void MinimapLayer::follow() {
    auto* view = dynamic_cast<eng::ScrollView*>(getParent());
    if (!view) return;
    // Puts the marker at mid height, then clamps at the map's ends. With a view 300 high and a
    // minimum of -200, a marker at 250 gives -100; one at 50 gives 100, cut to 0; one at 390 gives
    // -240, raised to -200.
    int offset = static_cast<int>(view->getViewSize().height / 2 - ownMarker_->getPositionY());
    const float minY = view->minContainerOffset().y;
    if (static_cast<float>(offset) < minY) offset = static_cast<int>(minY);
    else if (offset > 0) offset = 0;
    view->setContentOffset(eng::Vec2(0, static_cast<float>(offset)), false);
}

// Otherwise follow() would pull the view back on the next draw while the user scrolls. Only a tap
// accepted by onTouchEnd turns following on again.
void MinimapLayer::onTouchBegin(const eng::Vec2&) { following_ = false; }

void MinimapLayer::onTouchEnd(const eng::Vec2& point) {
    VelmoraRole* me = liveMainRole();
    if (!me) return;
    const float w = static_cast<float>(map_->getPixelWidth()), h = static_cast<float>(map_->getPixelHeight());
    if (point.x < origin_.x || point.x > origin_.x + w * scale_ || point.y < origin_.y ||
        point.y > origin_.y + h * scale_)
        return;
    // The inverse of layerPointOf: with scale 0.2, height 2000 and the origin at 0, a tap at (100,
    // 340) gives map point (500, 300).
    targetX_ = (point.x - origin_.x) / scale_;
    targetY_ = h - (point.y - origin_.y) / scale_;
    VelmoraWorld::getInstance()->stopWorldPath();
    int count = 0;
    velmoraPointSt* path = nullptr;
    // The role gets an array of its own. route_ comes from a separate search in refreshRoute, so
    // walking and drawing share no memory.
    map_->findPath(VelmoraRole::canFly(), me->getX(), me->getY(), static_cast<int>(targetX_),
                   static_cast<int>(targetY_), &count, &path, false);
    me->setTracking(false);
    // The array is handed to move along with its count; it is freed here only when there is no
    // walk to start.
    if (count > 0 && path) me->move(count, path);
    else VELMORA_FREE(path);
    // Following resumes even when no path was found.
    following_ = true;
}
