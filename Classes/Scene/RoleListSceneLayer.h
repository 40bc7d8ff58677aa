#pragma once
#include "Common/CommonLayer.h"
#include "Net/velmora_login.h"

namespace eng {
class Scene;
class Ref;
class Node;
class Sprite;
}
class AnimationRole;

// The role list of a server: up to three roles with their figures and panels, under two
// swinging lights. The screen keeps the record it was made with and frees it when it
// leaves the stage.
class RoleListSceneLayer : public CommonLayer {
public:
    static constexpr int kLayerTag = 1;
    static constexpr int kPanelTag = 100;  // + slot
    static constexpr int kSlots = 3;
    static constexpr int kCreateZ = 10, kLoadingZ = 100;
    static constexpr float kFigureScale = 1.2f;

    // A new scene holding the role list for the record, which the layer takes over.
    static eng::Scene* scene(Velmora_Protocal_1_3* record);
    ~RoleListSceneLayer() override;
    void setRoleListData(Velmora_Protocal_1_3* record) { record_ = record; }
    bool build();

    void onClickNew(eng::Ref* sender);
    void onClickDel(eng::Ref* sender);
    void onClickEnter(eng::Ref* sender);
    void onClickRole(eng::Ref* sender);
    void onEnter() override;
    void onExit() override;

    const Velmora_Protocal_1_3* getRecord() const { return record_; }
    int getSelected() const { return selected_; }
    AnimationRole* getMarker() const { return marker_; }
    AnimationRole* getFigure(int slot) const { return slot >= 0 && slot < kSlots ? figures_[slot] : nullptr; }
    eng::Sprite* getLight(int i) const { return i >= 0 && i < 2 ? lights_[i] : nullptr; }
    eng::Node* getSlotButton(int slot) const { return slot >= 0 && slot < kSlots ? slotButtons_[slot] : nullptr; }

    // For tests: the per-process first-visit flags as at start.
    static void resetVisitsForTest() { _firstEnter = _firstCreate = true; }
    // The lights' generator restarted from the seed, which also stands for the uptime;
    // 0 (default) takes the uptime again.
    static void setSwingSeedForTest(long seed);

private:
    RoleListSceneLayer();
    int count() const;
    void swing(eng::Sprite* light);

    static bool _firstEnter;
    static bool _firstCreate;
    static long s_seed;

    Velmora_Protocal_1_3* record_ = nullptr;
    int selected_ = 0;
    AnimationRole* marker_ = nullptr;
    AnimationRole* figures_[kSlots] = {};
    eng::Node* slotButtons_[kSlots] = {};
    eng::Sprite* lights_[2] = {};
};
