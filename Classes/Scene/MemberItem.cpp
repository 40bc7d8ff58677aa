/*
 * Builds a row of five labels through GangRowLabels and fills it from a member record; updateData
 * must follow create before the row shows anything.
 */
#include "Scene/MemberItem.h"

#include "Net/velmora_gang.h"
#include "Scene/GangRowLabels.h"

MemberItem* MemberItem::create(Velmora_GangMember* member) {
    auto* row = new MemberItem;
    if (!row->init(member)) {
        // A row that failed was not yet autoreleased, so its creation reference is dropped by
        // hand.
        row->release();
        return nullptr;
    }
    row->autorelease();
    return row;
}

bool MemberItem::init(Velmora_GangMember* member) {
    if (!eng::Node::init()) return false;
    member_ = member;
    GangRowLabels::build(this, labels_);
    return true;
}

void MemberItem::updateData(Velmora_GangMember* member) {
    member_ = member;
    if (!member) {
        // The cast selects the C-string overload of set.
        for (QNLableTTF* l : labels_) GangRowLabels::set(l, static_cast<const char*>(nullptr));
        return;
    }
    GangRowLabels::set(labels_[0], member->text1);
    GangRowLabels::set(labels_[1], member->roleId);
    GangRowLabels::set(labels_[2], member->text2);
    GangRowLabels::set(labels_[3], member->value3);
    GangRowLabels::set(labels_[4], member->value4);
}
