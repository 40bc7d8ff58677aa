#pragma once
#include "Common/CommonModalLayer.h"
#include "Net/velmora_gang.h"

// The gang list panel: one page of gangs.
class GangListLayer : public CommonModalLayer {
public:
    // The open gang list panel, or null.
    static GangListLayer* getInstance() { return _gangListLayer; }
    // A new panel (autoreleased, not yet added anywhere) that owns the record.
    static GangListLayer* create(Velmora_Protocal_15_12* record);
    ~GangListLayer() override;

    // Frees the shown record with its gangs and takes this one over.
    void updateData(Velmora_Protocal_15_12* record);
    const Velmora_Protocal_15_12* getRecord() const { return record_; }

private:
    explicit GangListLayer(Velmora_Protocal_15_12* record);
    static GangListLayer* _gangListLayer;
    Velmora_Protocal_15_12* record_;
};
