#pragma once
#include "Common/CommonModalLayer.h"
#include "Net/velmora_gang.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

class QNRichTextScrollView;
namespace eng {
class Ref;
class TableView;
}

// The gang list panel: one row per gang of the page, the touched gang's message below the
// list, and three buttons that all close it.
class GangListLayer : public CommonModalLayer, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    static constexpr int kFirstLabelTag = 100;
    static constexpr float kRowWidth = 126, kRowHeight = 80;

    // The open gang list panel, or null.
    static GangListLayer* getInstance() { return _gangListLayer; }
    // A new panel (autoreleased, not yet added anywhere) that owns the record.
    static GangListLayer* create(Velmora_Protocal_15_12* record);
    ~GangListLayer() override;

    using CommonModalLayer::init;
    virtual bool init(Velmora_Protocal_15_12* record);
    // Frees the shown record with its gangs, takes this one over and reloads the rows; the
    // detail keeps the message it shows.
    void updateData(Velmora_Protocal_15_12* record);
    const Velmora_Protocal_15_12* getRecord() const { return record_; }
    eng::TableView* getTable() const { return table_; }
    QNRichTextScrollView* getDetailView() const { return detail_; }

    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    void onClickClose(eng::Ref* sender);

private:
    explicit GangListLayer(Velmora_Protocal_15_12* record);
    static GangListLayer* _gangListLayer;
    Velmora_Protocal_15_12* record_;
    eng::TableView* table_ = nullptr;           // a child of the panel
    QNRichTextScrollView* detail_ = nullptr;  // a child of the panel
};
