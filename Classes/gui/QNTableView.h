#pragma once
// The engine's table view laid out as a grid: a vertical table puts several cells side by
// side in each row, a horizontal one stacks several cells in each column. Only the three
// overridable computations change (content size, offset of an index, index at an offset);
// the engine's cell handling, fill order and wrapping stay as they are.
//
// Each cell is centred in an even slot of its line, so spare width (or height) is spread
// between the cells. A line always holds at least one cell, and a cell size of 0 gives an
// empty content: the computations never divide by zero.
#include <cstdint>

#include "eng/TableView.h"
#include "eng/TableViewDataSource.h"

class QNTableView : public eng::TableView {
public:
    static QNTableView* create(eng::TableViewDataSource* dataSource, const eng::Size& viewSize);
    // No delegate; direction and fill order are the engine's defaults until the caller sets
    // them (and then reloads).
    static QNTableView* create(eng::TableViewDataSource* dataSource, const eng::Size& viewSize,
                               eng::Node* container);

    // Cells per row (vertical and two-way) or per column (horizontal). Vertical and
    // horizontal tables work it out again at every content-size computation; a two-way
    // table keeps it and recomputes its content size at once. Below 1 counts as 1.
    void setColCount(uint32_t count);
    uint32_t getColCount() const { return colCount; }

protected:
    void updateContentSize() override;
    eng::Vec2 offsetFromIndex(long idx) override;
    long indexFromOffset(eng::Vec2 offset) override;

private:
    QNTableView() = default;
    uint32_t colCount = 1;
};
