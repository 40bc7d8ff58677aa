/*
 * Marks a role as kind 1 and swaps the bobbing icon that shows its task state.
 */
#include "Model/VelmoraNpcRole.h"

#include "Util/AnimationRole.h"
#include "eng/DelayTime.h"
#include "eng/MoveBy.h"
#include "eng/RepeatForever.h"
#include "eng/Sequence.h"
#include "eng/Sprite.h"

VelmoraNpcRole::VelmoraNpcRole() { kind = 1; }

void VelmoraNpcRole::updateNpcTaskState(int32_t state) {
    taskState = state;
    // Removing the old icon before the early returns lets a state without an icon clear it.
    removeChildByTag(kTaskIconTag);
    taskIcon_ = state == 1 ? "gui/fh_gt.png" : state == 2 ? "gui/fh_wh.png" : "";
    if (taskIcon_.empty()) return;
    eng::Sprite* icon = eng::Sprite::create(taskIcon_);
    if (!icon) return;
    icon->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
    icon->setPosition(0, getBodyNode() ? getBodyNode()->getHeight() : 0);
    addChild(icon, 0, kTaskIconTag);
    // Up 5, down 5, then a pause: each 0.75 second round ends where it began.
    icon->runAction(eng::RepeatForever::create(eng::Sequence::create(
        {eng::MoveBy::create(0.25f, eng::Vec2(0, 5)), eng::MoveBy::create(0.25f, eng::Vec2(0, -5)),
         eng::DelayTime::create(0.25f)})));
}
