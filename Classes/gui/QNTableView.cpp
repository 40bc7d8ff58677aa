/*
 * Lays out cells of one size in a grid, with several side by side across the scrolling direction.
 * updateContentSize works out how many fit and sizes the container from that; offsetFromIndex and
 * indexFromOffset then convert between an index and a place using the same count and container
 * size. Both therefore rely on updateContentSize having run after a change of cells, view or
 * direction.
 */
#include "gui/QNTableView.h"

#include <cmath>

namespace {
// A quotient of sizes as a count of whole cells; nothing for a cell of no size, and never
// more than an unsigned count holds.
uint32_t wholeCells(double extent, double cell) {
    if (!(cell > 0) || !(extent > 0)) return 0;
    double q = extent / cell;
    // Capped before the cast, because converting a double that does not fit the integer type is
    // undefined.
    if (q >= 4294967295.0) return 4294967295u;
    return static_cast<uint32_t>(q);
}
} // namespace

QNTableView* QNTableView::create(eng::TableViewDataSource* dataSource, const eng::Size& viewSize) {
    return create(dataSource, viewSize, nullptr);
}

QNTableView* QNTableView::create(eng::TableViewDataSource* dataSource, const eng::Size& viewSize,
                                 eng::Node* container) {
    auto* t = new QNTableView;
    if (!t->initWithViewSize(viewSize, container)) {
        delete t;
        return nullptr;
    }
    t->autorelease();
    // updateContentSize counts and measures the cells, so the data source is attached first.
    t->setDataSource(dataSource);
    t->updateContentSize();
    return t;
}

void QNTableView::setColCount(uint32_t count) {
    colCount = count < 1 ? 1 : count;
    // For a horizontal or vertical table updateContentSize computes the count itself, so a value
    // set here lasts only with Both.
    if (getDirection() == Direction::Both) updateContentSize();
}

void QNTableView::updateContentSize() {
    eng::Size size(0, 0);
    const long n = numberOfCells();
    const eng::Size cs = cellSize();
    const eng::Size view = getViewSize();
    Node* container = getContainer();
    const double sx = container ? container->getScaleX() : 1.0;
    if (n > 0 && cs.width > 0 && cs.height > 0) {
        if (getDirection() == Direction::Horizontal) {
            // The view height itself, not divided by the scale.
            colCount = std::max<uint32_t>(1, wholeCells(view.height, cs.height));
            double lines = std::ceil(static_cast<double>(n) / colCount);
            double width = lines * cs.width;
            double minWidth = sx != 0 ? view.width / sx : view.width;
            if (width < minWidth) width = minWidth;
            size = eng::Size(static_cast<float>(width), static_cast<float>(colCount * static_cast<double>(cs.height)));
        } else {
            // At scale 1, a view 320 by 480 and ten cells of 100 by 80 give a vertical table 3
            // columns and 4 lines. The width of 300 is raised to 320, and the height is 320. At
            // scale 0.5 the view spans 640 of the container's own units.
            double viewWidth = sx != 0 ? view.width / sx : view.width;
            if (getDirection() == Direction::Vertical) colCount = std::max<uint32_t>(1, wholeCells(viewWidth, cs.width));
            if (colCount < 1) colCount = 1;
            double lines = std::ceil(static_cast<double>(n) / colCount);
            double width = static_cast<double>(cs.width) * colCount;
            if (width < viewWidth) width = viewWidth;
            size = eng::Size(static_cast<float>(width), static_cast<float>(lines * cs.height));
        }
    }
    setContainerSize(size);
    resetOffsetOnDirectionChange();
}

eng::Vec2 QNTableView::offsetFromIndex(long idx) {
    const eng::Size cs = cellSize();
    const eng::Size content = getContainerSize();
    const uint32_t cols = colCount < 1 ? 1 : colCount;
    const auto i = static_cast<unsigned long>(idx);
    const unsigned long q = i / cols, r = i % cols;
    if (getDirection() == Direction::Horizontal) {
        double slot = static_cast<double>(content.height) / cols;
        double x = static_cast<double>(q) * cs.width;
        double y = static_cast<double>(r) * slot + (slot - cs.height) * 0.5;
        return eng::Vec2(static_cast<float>(x), static_cast<float>(y));
    }
    double slot = static_cast<double>(content.width) / cols;
    double x = static_cast<double>(r) * slot + (slot - cs.width) * 0.5;
    double y = static_cast<double>(q) * cs.height;
    return eng::Vec2(static_cast<float>(x), static_cast<float>(y));
}

long QNTableView::indexFromOffset(eng::Vec2 offset) {
    const eng::Size cs = cellSize();
    const eng::Size content = getContainerSize();
    const uint32_t cols = colCount < 1 ? 1 : colCount;
    // Without a cell size there is no cell anywhere.
    if (!(cs.width > 0) || !(cs.height > 0)) return kNoCell;
    double line, across;
    if (getDirection() == Direction::Horizontal) {
        double slot = static_cast<double>(content.height) / cols;
        if (!(slot > 0)) return kNoCell;
        across = std::trunc((offset.y - (slot - cs.height) * 0.5) / slot);
        line = std::trunc(offset.x / static_cast<double>(cs.width));
    } else {
        double slot = static_cast<double>(content.width) / cols;
        if (!(slot > 0)) return kNoCell;
        across = std::trunc((offset.x - (slot - cs.width) * 0.5) / slot);
        line = std::trunc(offset.y / static_cast<double>(cs.height));
    }
    double idx = static_cast<double>(cols) * line + across;
    // Far outside the content: the table reads beyond the last cell as none.
    if (!(idx < 2147483647.0)) return 2147483647L;
    if (idx <= -2147483648.0) return -2;
    return static_cast<long>(idx);
}
