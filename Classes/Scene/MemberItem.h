#pragma once
#include "eng/Node.h"

struct Velmora_GangMember;
class QNLableTTF;

// One row of the own-gang panel's members tab: five labels side by side, centred on the node.
class MemberItem : public eng::Node {
public:
    static constexpr int kLabels = 5;
    // A row that remembers the member (not owned) and shows nothing until updateData.
    static MemberItem* create(Velmora_GangMember* member);
    using eng::Node::init;
    virtual bool init(Velmora_GangMember* member);
    // Remembers the member and writes it into the labels; null empties them.
    void updateData(Velmora_GangMember* member);
    QNLableTTF* getLabel(int i) const { return i >= 0 && i < kLabels ? labels_[i] : nullptr; }

private:
    Velmora_GangMember* member_ = nullptr;
    QNLableTTF* labels_[kLabels] = {};
};
