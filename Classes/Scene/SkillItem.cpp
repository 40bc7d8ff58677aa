/*
 * Shows one gang skill as a row of labels that stay empty until updateData() is called, which
 * rewrites them from the skill or clears them for null.
 */
#include "Scene/SkillItem.h"

#include "Net/velmora_gang.h"
#include "Scene/GangRowLabels.h"

SkillItem* SkillItem::create(Velmora_GangSkill* skill) {
    auto* row = new SkillItem;
    if (!row->init(skill)) {
        row->release();
        return nullptr;
    }
    row->autorelease();
    return row;
}

bool SkillItem::init(Velmora_GangSkill* skill) {
    if (!eng::Node::init()) return false;
    skill_ = skill;
    GangRowLabels::build(this, labels_);
    return true;
}

void SkillItem::updateData(Velmora_GangSkill* skill) {
    skill_ = skill;
    GangRowLabels::set(labels_[0], skill ? skill->text1 : nullptr);
    GangRowLabels::set(labels_[1], skill ? skill->text2 : nullptr);
    GangRowLabels::set(labels_[2], skill ? skill->text3 : nullptr);
    // The cast selects the text overload of set; value2 is passed as it is. The fifth label is
    // emptied for any skill.
    if (skill) GangRowLabels::set(labels_[3], skill->value2);
    else GangRowLabels::set(labels_[3], static_cast<const char*>(nullptr));
    GangRowLabels::set(labels_[4], static_cast<const char*>(nullptr));
}
