#pragma once
#include <cstdint>

#include "Common/CommonLayer.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraMapEffect.h"
#include "Model/VelmoraMapHint.h"

class GameScene;

// The map of the map scene: the loaded map with its picture and looping animations, moved
// as the camera follows the main role. Created bare; initWithParam fills it.
class GameSceneMapLayer : public CommonLayer {
public:
    GameSceneMapLayer();  // autoreleased

    // Makes the map (in place of one held): the grid "map/<resId>.bound" and the picture,
    // "map/<resId>.jpg" up to 2000 x 2000 pixels, else the quarters "_1" (top left), "_2"
    // (top right), "_3" (bottom left), "_4" (bottom right), all mirrored by the flip mode.
    // The map keeps name and hints (tracked) from now on. A missing picture leaves its part
    // empty with one log line.
    void initWithParam(int mapId, int resId, int flip, int flag, char* name, int extra, int hintCount,
                       VelmoraMapHint* hints);
    // Replaces the map's looping animations: one per entry, playing "show", at its map point.
    // Keeps nothing of the array; nothing without a map.
    void setMapEffect(int count, const VelmoraMapEffect* effects);
    // Whether the map point lies in the window of a door animation ("e_door"): at most 69
    // pixels beside it and 31 to 113 pixels below it.
    bool isTransportPoint(int x, int y) const;
    // Centres the camera on the map point (y down), clamped to the map's edges.
    void setViewPos(int x, int y);

    void setGameScene(GameScene* scene) { scene_ = scene; }
    GameScene* getGameScene() const { return scene_; }

    // The loaded map, null until initWithParam.
    VelmoraMap* getMap() const { return map_; }
    int getMapId() const { return map_ ? map_->mapId : 0; }
    int getResId() const { return map_ ? map_->resId : 0; }
    int getFlip() const { return map_ ? map_->flip : 0; }
    const char* getMapText() const { return map_ ? map_->getName() : nullptr; }
    int getHintCount() const { return map_ ? map_->getHintCount() : 0; }
    const VelmoraMapHint* getHints() const { return map_ ? map_->getHints() : nullptr; }

    // The map's picture as a new autoreleased sprite, anchored at its bottom-left corner at
    // (0, 0): one picture or the four quarters, mirrored by the flip mode (a quartered
    // picture mirrors only its empty parent). A missing picture leaves its part empty.
    static eng::Sprite* createPicture(const VelmoraMap& map);

private:
    void makeBackground();

    VelmoraMap* map_ = nullptr;  // a child
    GameScene* scene_ = nullptr;
};
