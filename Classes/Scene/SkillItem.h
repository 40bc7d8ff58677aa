#pragma once
#include "eng/Node.h"

struct Velmora_GangSkill;
class QNLableTTF;

// One row of the own-gang panel's skills tab: five labels side by side, centred on the node.
class SkillItem : public eng::Node {
public:
    static constexpr int kLabels = 5;
    // A row that remembers the skill (not owned) and shows nothing until updateData.
    static SkillItem* create(Velmora_GangSkill* skill);
    using eng::Node::init;
    virtual bool init(Velmora_GangSkill* skill);
    // Remembers the skill and writes it into the labels; null empties them.
    void updateData(Velmora_GangSkill* skill);
    QNLableTTF* getLabel(int i) const { return i >= 0 && i < kLabels ? labels_[i] : nullptr; }

private:
    Velmora_GangSkill* skill_ = nullptr;
    QNLableTTF* labels_[kLabels] = {};
};
