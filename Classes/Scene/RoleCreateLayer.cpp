#include "Scene/RoleCreateLayer.h"

#include "Util/velmora_mem.h"

RoleCreateLayer* RoleCreateLayer::s_instance = nullptr;

RoleCreateLayer::RoleCreateLayer() {
    if (!s_instance) s_instance = this;
}

RoleCreateLayer::~RoleCreateLayer() {
    if (s_instance == this) s_instance = nullptr;
}

RoleCreateLayer* RoleCreateLayer::create() {
    auto* layer = new RoleCreateLayer;  // autoreleased by its base
    layer->init();
    return layer;
}
