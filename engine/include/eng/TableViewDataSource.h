#pragma once
#include "eng/Geometry.h"

namespace eng {

class TableView;
class TableViewCell;

// What a TableView shows. Not retained by the table. Every cell has the same size.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual long numberOfCells(TableView* table) = 0;
    virtual Size cellSize(TableView* table) = 0;
    // A cell for the index: one from TableView::dequeueCell or a new one. Null shows
    // nothing there.
    virtual TableViewCell* cellAtIndex(TableView* table, long idx) = 0;
};

} // namespace eng
