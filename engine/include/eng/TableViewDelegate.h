#pragma once
#include "eng/ScrollViewDelegate.h"

namespace eng {

class TableView;
class TableViewCell;

// Told of taps on a TableView's cells and of its recycling, plus the scroll notices.
// Not retained by the table.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void cellTouched(TableView* table, TableViewCell* cell) = 0;
    virtual void cellHighlighted(TableView* table, TableViewCell* cell) {}
    virtual void cellUnhighlighted(TableView* table, TableViewCell* cell) {}
    virtual void cellWillRecycle(TableView* table, TableViewCell* cell) {}
};

} // namespace eng
