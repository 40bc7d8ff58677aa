#pragma once
#include "Common/CommonLayer.h"
#include "Net/velmora_login.h"

namespace eng {
class Scene;
}

// The role list of a server. The screen keeps the record it was made with and frees it when
// it closes.
class RoleListSceneLayer : public CommonLayer {
public:
    // A new scene holding the role list for the record, which the layer takes over.
    static eng::Scene* scene(Velmora_Protocal_1_3* record);
    static constexpr int kLayerTag = 1;

    ~RoleListSceneLayer() override;
    const Velmora_Protocal_1_3* getRecord() const { return record_; }

private:
    explicit RoleListSceneLayer(Velmora_Protocal_1_3* record);
    Velmora_Protocal_1_3* record_;
};
