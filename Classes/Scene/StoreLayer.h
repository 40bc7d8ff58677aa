#pragma once
#include "Common/CommonModalLayer.h"

// The shop panel, built from the shop's tab list and item page.
class StoreLayer : public CommonModalLayer {
public:
    // The open shop panel, or null.
    static StoreLayer* getInstance() { return _storeLayer; }
    // A new panel (autoreleased, not yet added anywhere).
    static StoreLayer* create();
    ~StoreLayer() override;

    // Reloads the item grid from the shop's current page.
    void updateData();
    // What the grid and the tab buttons hold, as of the last load.
    int getShownItemCount() const { return shownItems_; }
    int getShownTabCount() const { return shownTabs_; }

private:
    StoreLayer();
    static StoreLayer* _storeLayer;
    int shownItems_ = 0;
    int shownTabs_ = 0;
};
