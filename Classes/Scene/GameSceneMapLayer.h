#pragma once
#include <cstdint>

#include "Model/VelmoraMap.h"
#include "Model/VelmoraMapEffect.h"
#include "Model/VelmoraMapHint.h"
#include "eng/Geometry.h"
#include "eng/Layer.h"

// The map of the map scene: its grid and picture, its hints and its looping effects.
class GameSceneMapLayer : public eng::Layer {
public:
    static GameSceneMapLayer* create();

    // Makes the map of resource resId with the flip mode (0 none, 1 mirrored columns,
    // 2 mirrored rows, 3 both) in place of the one held. The map keeps text and hints
    // (tracked) from now on.
    void initWithParam(int mapId, int resId, int flip, int8_t flag, char* text, int8_t mapByte, int hintCount,
                       VelmoraMapHint* hints);
    // Replaces the looping effects by one per entry, named by its text at its point. Keeps
    // nothing of the array.
    void setMapEffect(int count, const VelmoraMapEffect* effects);
    // Centres the view on the map point.
    void setViewPos(int x, int y);

    // The loaded map, null until initWithParam.
    VelmoraMap* getMap() const { return map_; }
    bool isMapLoaded() const { return map_ != nullptr; }
    int getMapId() const { return map_ ? map_->mapId : 0; }
    int getResId() const { return map_ ? map_->resId : 0; }
    int getFlip() const { return map_ ? map_->flip : 0; }
    const char* getMapText() const { return map_ ? map_->getName() : nullptr; }
    int getHintCount() const { return map_ ? map_->getHintCount() : 0; }
    const VelmoraMapHint* getHints() const { return map_ ? map_->getHints() : nullptr; }
    const eng::Vec2& getViewPos() const { return viewPos_; }
    // The effect nodes, in entry order.
    eng::Node* getEffectLayer() const { return effects_; }

private:
    GameSceneMapLayer() = default;

    VelmoraMap* map_ = nullptr;  // a child
    eng::Vec2 viewPos_{0, 0};
    eng::Node* effects_ = nullptr;  // a child
};
