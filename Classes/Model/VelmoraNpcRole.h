#pragma once
#include <cstdint>
#include <string>

#include "Model/VelmoraRole.h"

// A non-player character on the map: a role of kind 1 with one stand action, "stand_1",
// mirrored when it faces left.
class VelmoraNpcRole : public VelmoraRole {
public:
    VelmoraNpcRole();  // autoreleased

    // Stores the task state and replaces the task icon: 1 "gui/fh_gt.png", 2 "gui/fh_wh.png",
    // any other value none. The icon bobs above the head.
    void updateNpcTaskState(int32_t state);
    // The icon shown, empty for none.
    const std::string& getTaskIcon() const { return taskIcon_; }

    static constexpr int kTaskIconTag = 101;

    int32_t npcKind = 0;    // the minimap marks only NPCs whose flag is 0
    int32_t taskState = 0;

private:
    std::string taskIcon_;
};
