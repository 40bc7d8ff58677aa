#include "eng/TableView.h"

#include <algorithm>
#include <cmath>

#include "eng/Log.h"
#include "eng/TableViewCell.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"
#include "eng/Touch.h"

namespace eng {

namespace {
// A data source that reloads from inside its own cell callback would never let the
// table settle; after this many rounds the table stops and says so.
constexpr int kMaxRefreshRounds = 4;
// Recycled cells kept beyond what the table ever showed at once are let go: a data
// source that makes new cells every time must not grow the free list without end.
constexpr size_t kMinFreeCells = 8;

// Index from a distance along the line of cells, cut to [0, n] (n = beyond the last).
long lineIndex(double distance, double cell, long n) {
    if (!(cell > 0) || !(distance >= 0)) return 0;
    double v = distance / cell;
    if (!(v < static_cast<double>(n))) return n;
    return static_cast<long>(v);
}
} // namespace

TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize, Node* container) {
    auto* t = new TableView;
    if (!t->initWithViewSize(viewSize, container)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    t->setDataSource(dataSource);
    t->updateContentSize();
    return t;
}

bool TableView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!ScrollView::initWithViewSize(viewSize, container)) return false;
    setDirection(Direction::Vertical);
    return true;
}

TableView::~TableView() {
    // Free cells are nobody's children: stop what they still hold before they go.
    for (auto& c : free_) c->cleanup();
}

void TableView::cleanup() {
    ScrollView::cleanup();
    for (auto& c : free_) c->cleanup();
}

void TableView::setDelegate(TableViewDelegate* d) {
    tableDelegate_ = d;
    ScrollView::setDelegate(d);
}

long TableView::numberOfCells() {
    if (!dataSource_) return 0;
    RefPtr<TableView> hold(this);
    long n = dataSource_->numberOfCells(this);
    return n > 0 ? n : 0;
}

Size TableView::cellSize() {
    if (!dataSource_) return Size();
    RefPtr<TableView> hold(this);
    return dataSource_->cellSize(this);
}

// ---- the overridable computations ------------------------------------------------------

void TableView::updateContentSize() {
    long n = numberOfCells();
    Size cs = cellSize();
    Size size;
    if (n > 0) {
        if (getDirection() == Direction::Horizontal)
            size = Size(cs.width * static_cast<float>(n), cs.height);
        else
            size = Size(cs.width, cs.height * static_cast<float>(n));
    }
    setContainerSize(size);
    resetOffsetOnDirectionChange();
}

void TableView::resetOffsetOnDirectionChange() {
    if (getDirection() == remembered_) return;
    remembered_ = getDirection();
    if (remembered_ == Direction::Horizontal)
        setContentOffset(Vec2(0, 0));
    else
        setContentOffset(Vec2(0, minContainerOffset().y));
}

Vec2 TableView::offsetFromIndex(long idx) {
    Size cs = cellSize();
    float i = static_cast<float>(idx);
    if (getDirection() == Direction::Horizontal) return Vec2(i * cs.width, 0);
    return Vec2(0, i * cs.height);
}

long TableView::indexFromOffset(Vec2 offset) {
    Size cs = cellSize();
    long n = numberOfCells();
    if (getDirection() == Direction::Horizontal) return lineIndex(offset.x, cs.width, n);
    return lineIndex(offset.y, cs.height, n);
}

// ---- the wrappers ------------------------------------------------------------------------

Vec2 TableView::cellOffsetForIndex(long idx) {
    Vec2 o = offsetFromIndex(idx);
    if (fillOrder_ == FillOrder::TopDown) o.y = getContainerSize().height - o.y - cellSize().height;
    return o;
}

long TableView::cellIndexAtOffset(Vec2 offset) {
    if (fillOrder_ == FillOrder::TopDown) offset.y = getContainerSize().height - offset.y;
    long idx = indexFromOffset(offset);
    if (idx == -1) return kNoCell;
    if (idx < 0) idx = 0;
    if (idx > numberOfCells() - 1) return kNoCell;
    return idx;
}

// ---- cells ---------------------------------------------------------------------------------

TableViewCell* TableView::dequeueCell() {
    if (free_.empty()) return nullptr;
    RefPtr<TableViewCell> cell = std::move(free_.front());
    free_.erase(free_.begin());
    cell->retain();
    cell->autorelease();
    return cell.get();
}

TableViewCell* TableView::cellAtIndex(long idx) const {
    auto it = used_.find(idx);
    return it == used_.end() ? nullptr : it->second.get();
}

std::vector<TableViewCell*> TableView::liveCells() const {
    std::vector<TableViewCell*> out;
    for (const auto& [idx, cell] : used_) out.push_back(cell.get());
    return out;
}

void TableView::recycle(TableViewCell* c) {
    RefPtr<TableViewCell> cell(c);
    if (touchedCell_.get() == c) touchedCell_.reset();
    for (auto it = used_.begin(); it != used_.end(); ++it)
        if (it->second.get() == c) {
            used_.erase(it);
            break;
        }
    if (tableDelegate_) {
        RefPtr<TableView> hold(this);
        tableDelegate_->cellWillRecycle(this, c);
    }
    c->reset();
    // Kept without clean-up, so a reused cell's own listeners and actions come back.
    if (c->getParent()) c->removeFromParentAndCleanup(false);
    if (free_.size() < std::max(kMinFreeCells, mostUsed_ * 2))
        free_.push_back(cell);
    else
        c->cleanup();
}

void TableView::recycleAll() {
    std::vector<TableViewCell*> cells = liveCells();
    std::vector<RefPtr<TableViewCell>> hold(cells.begin(), cells.end());
    for (TableViewCell* c : cells) recycle(c);
}

void TableView::place(TableViewCell* cell, long idx) {
    // A data source may hand back a free cell without dequeueing it, or one that is
    // live at another index.
    for (auto it = free_.begin(); it != free_.end(); ++it)
        if (it->get() == cell) {
            free_.erase(it);
            break;
        }
    for (auto it = used_.begin(); it != used_.end(); ++it)
        if (it->second.get() == cell) {
            used_.erase(it);
            break;
        }
    cell->setIdx(idx);
    cell->setIgnoreAnchorPointForPosition(false);
    cell->setAnchorPoint(Vec2(0, 0));
    cell->setPosition(cellOffsetForIndex(idx));
    if (cell->getParent() != getContainer()) {
        if (cell->getParent()) cell->removeFromParentAndCleanup(false);
        getContainer()->addChild(cell);
    }
    used_[idx] = cell;
    mostUsed_ = std::max(mostUsed_, used_.size());
}

bool TableView::visibleRange(long n, long& first, long& last, Rect& area) {
    if (n <= 0) return false;
    Size content = getContainerSize();
    Node* c = getContainer();
    float sx = c->getScaleX(), sy = c->getScaleY();
    if (sx == 0 || sy == 0) return false;
    Vec2 o = getContentOffset();
    Size view = getViewSize();
    // The view in the container's space; negative scales swap the edges.
    float x0 = -o.x / sx, x1 = (view.width - o.x) / sx;
    float y0 = -o.y / sy, y1 = (view.height - o.y) / sy;
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    if (x1 <= 0 || x0 >= content.width || y1 <= 0 || y0 >= content.height) return false;
    x0 = std::fmax(x0, 0.0f), x1 = std::fmin(x1, content.width);
    y0 = std::fmax(y0, 0.0f), y1 = std::fmin(y1, content.height);
    area = Rect(x0, y0, x1 - x0, y1 - y0);
    // The range starts at the corner where the first cell sits.
    bool topDown = fillOrder_ == FillOrder::TopDown;
    first = cellIndexAtOffset(Vec2(x0, topDown ? y1 : y0));
    last = cellIndexAtOffset(Vec2(x1, topDown ? y0 : y1));
    if (first == kNoCell) return false;
    if (last == kNoCell) last = n - 1;
    if (last < first) std::swap(first, last);
    return true;
}

void TableView::refreshVisibleCells() {
    if (reloading_) return;
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    RefPtr<TableView> hold(this);
    refreshing_ = true;
    int rounds = 0;
    do {
        refreshAgain_ = false;
        if (++rounds > kMaxRefreshRounds) {
            log("TableView: cells changed while being made, %d times; stopped", kMaxRefreshRounds);
            break;
        }
        long n = numberOfCells();
        long first = 0, last = -1;
        Rect area;
        if (!visibleRange(n, first, last, area)) last = -1;
        // The range may take in a cell that only touches the view's edge, or one in a
        // gap of a grid: only cells that overlap the view are shown.
        Size cs = cellSize();
        auto shows = [&](long idx) {
            Vec2 o = cellOffsetForIndex(idx);
            return o.x < area.maxX() && o.x + cs.width > area.minX() && o.y < area.maxY() &&
                   o.y + cs.height > area.minY();
        };
        std::vector<TableViewCell*> leaving;
        for (const auto& [idx, cell] : used_)
            if (idx < first || idx > last || idx >= n || !shows(idx)) leaving.push_back(cell.get());
        std::vector<RefPtr<TableViewCell>> holdLeaving(leaving.begin(), leaving.end());
        for (TableViewCell* cell : leaving) recycle(cell);
        for (long idx = first; idx <= last && idx < n && !refreshAgain_; ++idx) {
            if (used_.count(idx) || !shows(idx)) continue;
            TableViewCell* cell = dataSource_ ? dataSource_->cellAtIndex(this, idx) : nullptr;
            if (refreshAgain_) break;  // the data source reloaded meanwhile
            if (!cell) continue;
            place(cell, idx);
        }
    } while (refreshAgain_);
    refreshing_ = false;
}

void TableView::reloadData() {
    RefPtr<TableView> hold(this);
    Vec2 oldMin = minContainerOffset();
    Direction before = remembered_;
    reloading_ = true;
    recycleAll();
    updateContentSize();
    reloading_ = false;
    if (remembered_ == before && fillOrder_ == FillOrder::TopDown && getDirection() != Direction::Horizontal) {
        Vec2 o = getContentOffset();
        moveContainer(Vec2(o.x, o.y + (minContainerOffset().y - oldMin.y)));
    }
    if (refreshing_) {
        refreshAgain_ = true;  // the refresh that called us goes round again
        return;
    }
    refreshVisibleCells();
}

void TableView::offsetChanged() {
    refreshVisibleCells();
    ScrollView::offsetChanged();
}

// ---- touches -------------------------------------------------------------------------------

// Cells need no content size of their own: a cell covers the cell size at its offset.
bool TableView::touchIsOnCell(Touch* touch, TableViewCell* cell) {
    Vec2 p = getContainer()->convertToNodeSpace(touch->getLocation());
    return Rect(cell->getPosition(), cellSize()).containsPoint(p);
}

TableViewCell* TableView::cellUnderTouch(Touch* touch) {
    std::vector<TableViewCell*> cells = liveCells();
    for (TableViewCell* cell : cells)
        if (cell->isVisible() && touchIsOnCell(touch, cell)) return cell;
    return nullptr;
}

void TableView::tellHighlight(TableViewCell* cell, bool on) {
    if (!tableDelegate_ || !cell) return;
    RefPtr<TableView> hold(this);
    RefPtr<TableViewCell> holdCell(cell);
    if (on)
        tableDelegate_->cellHighlighted(this, cell);
    else
        tableDelegate_->cellUnhighlighted(this, cell);
}

bool TableView::onTouchBegan(Touch* touch) {
    if (!ScrollView::onTouchBegan(touch)) return false;
    RefPtr<TableView> hold(this);
    touchedCell_.reset(cellUnderTouch(touch));
    if (touchedCell_) tellHighlight(touchedCell_.get(), true);
    return true;
}

void TableView::onTouchMoved(Touch* touch) {
    RefPtr<TableView> hold(this);
    ScrollView::onTouchMoved(touch);
    if (touchedCell_ && isTouchMoved()) {
        RefPtr<TableViewCell> cell = std::move(touchedCell_);
        tellHighlight(cell.get(), false);
    }
}

void TableView::onTouchEnded(Touch* touch) {
    RefPtr<TableView> hold(this);
    RefPtr<TableViewCell> cell = std::move(touchedCell_);
    ScrollView::onTouchEnded(touch);
    if (!cell) return;
    bool inside = cell->getParent() == getContainer() && cell->getIdx() != TableViewCell::kNoIndex &&
                  touchIsOnCell(touch, cell.get());
    tellHighlight(cell.get(), false);
    // Reported last: the delegate may close the window that holds the table.
    if (inside && tableDelegate_ && isRunning()) tableDelegate_->cellTouched(this, cell.get());
}

void TableView::onTouchCancelled(Touch* touch) {
    RefPtr<TableView> hold(this);
    RefPtr<TableViewCell> cell = std::move(touchedCell_);
    ScrollView::onTouchCancelled(touch);
    if (cell) tellHighlight(cell.get(), false);
}

} // namespace eng
