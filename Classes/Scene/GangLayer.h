#pragma once
#include "Common/CommonModalLayer.h"
#include "Net/velmora_gang.h"

// The own-gang panel: the gang's information, members, skills and entries.
class GangLayer : public CommonModalLayer {
public:
    // The open own-gang panel, or null.
    static GangLayer* getInstance() { return _gangLayer; }
    // A new panel (autoreleased, not yet added anywhere) that owns the record.
    static GangLayer* create(Velmora_Protocal_15_2* record);
    ~GangLayer() override;

    // Frees the shown record and takes this one over; its notice is shown anew.
    void updateData(Velmora_Protocal_15_2* record);
    const Velmora_Protocal_15_2* getRecord() const { return record_; }
    // The gang's notice as last shown.
    const char* getPubinfo() const { return record_ ? record_->pubinfo : nullptr; }

private:
    explicit GangLayer(Velmora_Protocal_15_2* record);
    static GangLayer* _gangLayer;
    Velmora_Protocal_15_2* record_;
};
