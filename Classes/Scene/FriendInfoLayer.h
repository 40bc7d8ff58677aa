#pragma once
#include "Common/CommonModalLayer.h"
#include "Net/velmora_roleinfo.h"

// The player-details panel.
class FriendInfoLayer : public CommonModalLayer {
public:
    // The open player-details panel, or null.
    static FriendInfoLayer* getInstance() { return s_instance; }
    // A new panel (autoreleased, not yet added anywhere) that owns the record.
    static FriendInfoLayer* create(Velmora_Protocal_6_13* record);
    ~FriendInfoLayer() override;

    // Frees the shown record with its items and keeps this one.
    void updateData(Velmora_Protocal_6_13* record);
    const Velmora_Protocal_6_13* getRecord() const { return record_; }

private:
    explicit FriendInfoLayer(Velmora_Protocal_6_13* record);
    static FriendInfoLayer* s_instance;
    Velmora_Protocal_6_13* record_;
};
