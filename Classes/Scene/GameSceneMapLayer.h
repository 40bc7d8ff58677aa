#pragma once
#include <cstdint>

#include "Model/VelmoraMapEffect.h"
#include "Model/VelmoraMapHint.h"
#include "eng/Geometry.h"
#include "eng/Layer.h"

// The map of the map scene: its grid and picture, its hints and its looping effects.
class GameSceneMapLayer : public eng::Layer {
public:
    static GameSceneMapLayer* create();
    ~GameSceneMapLayer() override;

    // Makes the map of resource resId with the flip mode (0 none, 1 mirrored columns,
    // 2 mirrored rows, 3 both). Keeps text and hints (tracked) from now on.
    void initWithParam(int mapId, int resId, int flip, int8_t flag, char* text, int8_t mapByte, int hintCount,
                       VelmoraMapHint* hints);
    // Replaces the looping effects by one per entry, named by its text at its point. Keeps
    // nothing of the array.
    void setMapEffect(int count, const VelmoraMapEffect* effects);
    // Centres the view on the map point.
    void setViewPos(int x, int y);

    bool isMapLoaded() const { return loaded_; }
    int getMapId() const { return mapId_; }
    int getResId() const { return resId_; }
    int getFlip() const { return flip_; }
    int8_t getFlag() const { return flag_; }
    int8_t getMapByte() const { return mapByte_; }
    const char* getMapText() const { return text_; }
    int getHintCount() const { return hintCount_; }
    const VelmoraMapHint* getHints() const { return hints_; }
    const eng::Vec2& getViewPos() const { return viewPos_; }
    // The effect nodes, in entry order.
    eng::Node* getEffectLayer() const { return effects_; }

private:
    GameSceneMapLayer() = default;
    void freeHints();

    bool loaded_ = false;
    int mapId_ = 0, resId_ = 0, flip_ = 0;
    int8_t flag_ = 0, mapByte_ = 0;
    char* text_ = nullptr;
    int hintCount_ = 0;
    VelmoraMapHint* hints_ = nullptr;
    eng::Vec2 viewPos_{0, 0};
    eng::Node* effects_ = nullptr;  // a child
};
