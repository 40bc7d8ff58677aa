#pragma once
// A scroll view that shows cells from a data source, making only the visible ones and
// recycling those that leave the view.
//
// Rules (engine/doc/touch.md, "Table view"):
// - Three computations are overridable: the content size, the offset of an index and
//   the index at an offset. The table wraps the latter two: with top-down filling an
//   offset's y becomes content height - y - cell height and a point's y is replaced by
//   content height - y before the index is computed; a computed index of -1 means no
//   cell, any other negative index becomes 0, and one beyond the last cell means no
//   cell. At the end of the visible range, no cell means the last cell.
// - The default content-size computation resets the offset when the direction differs
//   from the remembered one (initially none): (0, 0) for a horizontal table, (0, min y)
//   otherwise; then it remembers the direction.
// - Reload recycles every cell and keeps the offset, except after a change of direction;
//   a top-down table keeps its distance from the top edge, so its first rows stay at
//   the top of the view while rows are added or removed.
// - A touch that begins on a cell highlights it; becoming a drag or being cancelled
//   unhighlights it; a tap that ends inside the cell unhighlights it and reports it
//   touched.
// - The table is held while it calls its data source or delegate, so a callback may
//   remove it.
#include <map>
#include <vector>

#include "eng/ScrollView.h"
#include "eng/TableViewCell.h"

namespace eng {

class TableViewDataSource;
class TableViewDelegate;

class TableView : public ScrollView {
public:
    enum class FillOrder { TopDown, BottomUp };
    static constexpr long kNoCell = -1;

    // Set-up, data source, then the content-size computation. Vertical, bottom-up.
    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize, Node* container = nullptr);
    bool initWithViewSize(const Size& viewSize, Node* container = nullptr) override;
    ~TableView() override;

    void setDataSource(TableViewDataSource* ds) { dataSource_ = ds; }
    TableViewDataSource* getDataSource() const { return dataSource_; }
    // The table delegate also gets the scroll notices.
    void setDelegate(TableViewDelegate* d);
    TableViewDelegate* getDelegate() const { return tableDelegate_; }

    // Takes effect at the next reload.
    void setFillOrder(FillOrder order) { fillOrder_ = order; }
    FillOrder getFillOrder() const { return fillOrder_; }

    void reloadData();
    // A recycled cell, or null. It stays alive until the end of the frame if unused.
    TableViewCell* dequeueCell();
    // The live cell at the index, or null.
    TableViewCell* cellAtIndex(long idx) const;
    std::vector<TableViewCell*> liveCells() const;  // ascending index
    size_t freeCellCount() const { return free_.size(); }

    // The wrapped computations, as the table itself uses them.
    Vec2 cellOffsetForIndex(long idx);
    long cellIndexAtOffset(Vec2 offset);

    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void cleanup() override;

protected:
    // The overridable computations. Defaults: a single line of cells.
    virtual void updateContentSize();
    virtual Vec2 offsetFromIndex(long idx);
    virtual long indexFromOffset(Vec2 offset);

    // The default content-size computation's last step, for subclasses to reuse.
    void resetOffsetOnDirectionChange();
    Direction getRememberedDirection() const { return remembered_; }
    void setRememberedDirection(Direction d) { remembered_ = d; }

    // Data-source queries, with the table held.
    long numberOfCells();
    Size cellSize();

    void offsetChanged() override;

private:
    void refreshVisibleCells();
    bool visibleRange(long n, long& first, long& last, Rect& area);
    void place(TableViewCell* cell, long idx);
    void recycle(TableViewCell* cell);
    void recycleAll();
    TableViewCell* cellUnderTouch(Touch* touch);
    bool touchIsOnCell(Touch* touch, TableViewCell* cell);
    void tellHighlight(TableViewCell* cell, bool on);

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    FillOrder fillOrder_ = FillOrder::BottomUp;
    Direction remembered_ = Direction::None;
    std::map<long, RefPtr<TableViewCell>> used_;
    std::vector<RefPtr<TableViewCell>> free_;
    size_t mostUsed_ = 0;
    RefPtr<TableViewCell> touchedCell_;
    bool reloading_ = false, refreshing_ = false, refreshAgain_ = false;
};

} // namespace eng
