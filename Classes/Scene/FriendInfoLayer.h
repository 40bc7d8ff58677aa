#pragma once
// The player-details panel: another player's id, level, school, gang, master, spouse,
// title, mood and friend figure as the server sends them (0x151A), and eleven slot
// buttons that run the script the same answer carries.
#include "Common/CommonModalLayer.h"
#include "Net/velmora_roleinfo.h"

class QNButton;
class QNLableTTF;

class FriendInfoLayer : public CommonModalLayer {
public:
    static constexpr int kSlots = 11;
    static constexpr int kValues = 9;

    static FriendInfoLayer* _friendInfoLayer;

    // The open player-details panel, or null.
    static FriendInfoLayer* getInstance() { return _friendInfoLayer; }
    // A new panel (autoreleased, not yet added anywhere) that owns the record.
    static FriendInfoLayer* create(Velmora_Protocal_6_13* record);
    ~FriendInfoLayer() override;

    using CommonModalLayer::init;
    virtual bool init(Velmora_Protocal_6_13* record);
    // Frees the shown record and shows this one, labels included, so that the panel never
    // names one player while its buttons run another's script.
    void updateData(Velmora_Protocal_6_13* record);
    // Frees the record with its texts, entries and scripts, and forgets it.
    void freeData();

    void onClickClose();
    // Every slot: the first entry's script, run from a copy (the script may close the
    // panel, which frees the record); nothing without entries.
    void onClickWepon();

    const Velmora_Protocal_6_13* getRecord() const { return record_; }
    // The value labels in the order of the captions "ID：", "等级：", "门派：", "帮派：",
    // "师父：", "配偶：", "称号：", "心情：", "好友：".
    QNLableTTF* getValueLabel(int k) const { return k >= 0 && k < kValues ? values_[k] : nullptr; }
    QNButton* getSlot(int k) const { return k >= 0 && k < kSlots ? slots_[k] : nullptr; }
    QNButton* getCloseButton() const { return close_; }
    eng::Node* getFrame() const { return frame_; }

private:
    FriendInfoLayer();
    bool layout();
    void showValues();

    Velmora_Protocal_6_13* record_ = nullptr;  // owned
    QNLableTTF* values_[kValues] = {};          // children; the node tree holds them
    QNButton* slots_[kSlots] = {};
    QNButton* close_ = nullptr;
    eng::Node* frame_ = nullptr;
};
