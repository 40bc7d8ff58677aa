#include "Model/VelmoraNpcRole.h"

VelmoraNpcRole::VelmoraNpcRole() { kind = 1; }

void VelmoraNpcRole::updateNpcTaskState(int32_t state) {
    taskState = state;
    removeChildByTag(kTaskIconTag);
    taskIcon_ = state == 1 ? "gui/fh_gt.png" : state == 2 ? "gui/fh_wh.png" : "";
    if (taskIcon_.empty()) return;
    eng::Node* icon = eng::Node::create();
    icon->setName(taskIcon_);
    icon->setPosition(0, 140);
    addChild(icon, 2, kTaskIconTag);
}
