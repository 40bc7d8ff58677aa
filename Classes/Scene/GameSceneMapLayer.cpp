/*
 * Loads one map at a time, builds its picture and animations, and moves it under the camera.
 * initWithParam comes first: until then there is no map to fill or move. Map data counts y down
 * from the top while node positions count y up from the bottom, so setMapEffect, isTransportPoint
 * and setViewPos convert with the map's pixel height. setViewPos also hands the clamped centre to
 * the scene, where the role layer reads it.
 */
#include "Scene/GameSceneMapLayer.h"

#include <algorithm>
#include <cstdio>

#include "Model/VelmoraRole.h"
#include "Scene/GameScene.h"
#include "Util/AnimationRole.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/Sprite.h"

namespace {
// The picture, or null (one log line) when it is missing.
eng::Sprite* picture(const char* format, int resId) {
    char name[64];
    std::snprintf(name, sizeof name, format, resId);
    // The file is looked for first, so a missing one never reaches the sprite loader.
    eng::Sprite* s = eng::FileUtils::getInstance()->isFileExist(name) ? eng::Sprite::create(name) : nullptr;
    if (!s) eng::log("map picture %s missing: that part of the map stays empty", name);
    return s;
}
} // namespace

GameSceneMapLayer::GameSceneMapLayer() { VELMORA_ADD_CLASS_ADDR(this); }

void GameSceneMapLayer::initWithParam(int mapId, int resId, int flip, int flag, char* name, int extra,
                                      int hintCount, VelmoraMapHint* hints) {
    auto* map = new VelmoraMap;  // autoreleased by its base
    map->mapId = mapId;
    map->resId = resId;
    map->flip = flip;
    // Anything but 1 counts as 0.
    map->flag = flag == 1 ? 1 : 0;
    map->extra = static_cast<int8_t>(extra);
    if (map_) {
        // A name or hint array handed back to the new map must survive the old one.
        map_->disown(name, hints);
        map_->removeFromParent();
    }
    map->setName(name);
    map->setHints(hintCount, hints);
    map->init();
    map_ = map;
    addChild(map_);
    map_->loadGridFile(resId);
    // Last, since it works on map_ and picks one picture or four from its pixel size.
    makeBackground();
}

void GameSceneMapLayer::makeBackground() {
    eng::Sprite* background = createPicture(*map_);
    map_->addChild(background);
    map_->setBackground(background);
}

eng::Sprite* GameSceneMapLayer::createPicture(const VelmoraMap& map) {
    eng::Sprite* background;
    const int resId = map.resId;
    if (map.getPixelWidth() <= 2000 && map.getPixelHeight() <= 2000) {
        background = picture("map/%d.jpg", resId);
        if (!background) background = eng::Sprite::create();
    } else {
        background = eng::Sprite::create();
        eng::Sprite* q1 = picture("map/%d_1.jpg", resId);
        eng::Sprite* q2 = picture("map/%d_2.jpg", resId);
        eng::Sprite* q3 = picture("map/%d_3.jpg", resId);
        eng::Sprite* q4 = picture("map/%d_4.jpg", resId);
        // Without the bottom-left quarter its size comes from the map: half of it each way.
        const eng::Size half(static_cast<float>(map.getPixelWidth() / 2), static_cast<float>(map.getPixelHeight() / 2));
        // The other quarters are placed by the bottom-left one: if that is 1100 x 900, the top
        // right goes to (1100, 900) and the bottom right to (1100, 0).
        const eng::Size s = q3 ? q3->getContentSize() : half;
        const eng::Vec2 at[4] = {{0, s.height}, {s.width, s.height}, {0, 0}, {s.width, 0}};
        eng::Sprite* quarters[4] = {q1, q2, q3, q4};
        for (int i = 0; i < 4; ++i) {
            if (!quarters[i]) continue;
            quarters[i]->setAnchorPoint(eng::Vec2(0, 0));
            quarters[i]->setPosition(at[i]);
            background->addChild(quarters[i]);
        }
    }
    const int flip = map.flip;
    background->setFlippedX(flip == 1 || flip == 3);
    background->setFlippedY(flip == 2 || flip == 3);
    background->setAnchorPoint(eng::Vec2(0, 0));
    background->setPosition(0, 0);
    return background;
}

void GameSceneMapLayer::setMapEffect(int count, const VelmoraMapEffect* effects) {
    if (!map_) return;
    eng::Node* node = map_->getAnimationNode();
    node->removeAllChildren();
    node->setLocalZOrder(map_->getLocalZOrder() + 1);
    const float h = static_cast<float>(map_->getPixelHeight());
    for (int i = 0; i < count && effects; ++i) {
        AnimationRole* a = VelmoraRole::createRoleActionByType(effects[i].name);
        if (!a) continue;
        a->play("show", 1);
        // y turns over: on a map 1000 pixels high an effect at y 300 sits at 700.
        a->setPosition(static_cast<float>(effects[i].x), h - static_cast<float>(effects[i].y));
        node->addChild(a);
    }
}

bool GameSceneMapLayer::isTransportPoint(int x, int y) const {
    if (!map_) return false;
    const int64_t h = map_->getPixelHeight();
    for (eng::Node* child : map_->getAnimationNode()->getChildren()) {
        auto* a = dynamic_cast<AnimationRole*>(child);
        if (!a || a->getAnimationName() != "e_door") continue;
        const int64_t doorX = static_cast<int64_t>(a->getPositionX());
        // Undoes the turn made in setMapEffect: with height 1000, a door node at 600 is at map y
        // 400, and its window takes y from 431 to 513.
        const int64_t doorY = static_cast<int64_t>(static_cast<double>(h) - a->getPositionY());
        const int64_t dx = doorX - x;
        if (dx > -70 && dx < 70 && doorY + 30 < y && y < doorY + 114) return true;
    }
    return false;
}

void GameSceneMapLayer::setViewPos(int x, int y) {
    const int W = VisibleRect::getVisibleWidth(), H = VisibleRect::getVisibleHeight();
    const int64_t halfW = W / 2, halfH = H / 2;
    const int64_t mapW = map_ ? map_->getPixelWidth() : 0, mapH = map_ ? map_->getPixelHeight() : 0;
    // The inner max holds the left edge, the outer min the right. With a map 2000 wide and a view
    // 960 wide, x 100 gives 480 and x 1900 gives 1520. On a map narrower than the view the min
    // wins, and the right edges line up.
    const int64_t cx = std::min<int64_t>(mapW - halfW, std::max<int64_t>(x, halfW));
    const int64_t cy = std::min<int64_t>(mapH - halfH, std::max<int64_t>(mapH - y, halfH));
    if (scene_) scene_->setScreenCenter(static_cast<int>(cx), static_cast<int>(cy));
    if (!map_) return;
    const eng::Vec2 lb = VisibleRect::leftBottom();
    // The map moves against the camera: a centre of 700 in a view 960 wide puts its left edge at
    // -220.
    map_->setPosition(lb.x + static_cast<float>(halfW - cx), lb.y + static_cast<float>(halfH - cy));
}
