#pragma once
#include "Common/CommonModalLayer.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

class QNRichTextScrollView;
class QNTableView;
namespace eng {
class Ref;
}

// The shop panel: the shop's tabs, the item grid of the current page, the detail of the
// selected item and the buy button. It only reads the shop store; a page that arrives while
// it is open reloads the grid, selects the first item and shows its detail.
class StoreLayer : public CommonModalLayer, public eng::TableViewDataSource, public eng::TableViewDelegate {
public:
    // The open shop panel, or null.
    static StoreLayer* getInstance() { return _storeLayer; }
    // A new panel built from the store (autoreleased, not yet added anywhere).
    static StoreLayer* create();
    ~StoreLayer() override;

    bool init() override;
    // Reloads the item grid from the shop's current page, selects its first item and shows
    // that item's detail (nothing when the page is empty).
    void updateData();
    // What the grid and the tab buttons hold, as of the last load.
    int getShownItemCount() const { return shownItems_; }
    int getShownTabCount() const { return shownTabs_; }
    int getSelected() const { return selected_; }
    QNTableView* getItemTable() const { return table_; }
    QNRichTextScrollView* getDetailView() const { return detail_; }

    static constexpr int kIconTag = 100, kNameTag = 200, kMarkTag = 301, kPriceTag = 302;
    static constexpr float kCellWidth = 116, kCellHeight = 80;

    long numberOfCells(eng::TableView* table) override;
    eng::Size cellSize(eng::TableView* table) override;
    eng::TableViewCell* cellAtIndex(eng::TableView* table, long idx) override;
    void cellTouched(eng::TableView* table, eng::TableViewCell* cell) override;

    void onClickSubStore(eng::Ref* sender);
    void onClickBuy(eng::Ref* sender);
    void onClickClose(eng::Ref* sender);

private:
    StoreLayer();
    void select(int index);
    static StoreLayer* _storeLayer;
    QNTableView* table_ = nullptr;           // a child of the panel
    QNRichTextScrollView* detail_ = nullptr;  // a child of the panel
    int selected_ = 0;
    int shownItems_ = 0;
    int shownTabs_ = 0;
};
