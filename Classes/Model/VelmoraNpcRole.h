#pragma once
#include <cstdint>

#include "Model/VelmoraRole.h"

// A non-player character on the map (kind 1).
class VelmoraNpcRole : public VelmoraRole {
public:
    VelmoraNpcRole() { kind = 1; }  // autoreleased

    int32_t npcKind = 0;    // the minimap marks only kind 0
    int32_t taskState = 0;
};
