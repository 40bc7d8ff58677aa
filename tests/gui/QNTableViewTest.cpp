/*
 * Checks how a grid table divides its view into equal slots, how large its content becomes, and
 * how cell indices map to offsets and back. The tests set a count and a cell size in the fixture's
 * data source, build a table over it and compare the table's figures with values worked out by
 * hand. The source must be filled before the table is created, because creation already works out
 * the content. Tests that look at live cells also step the engine first.
 */
#include <gtest/gtest.h>

#include "GuiFixture.h"
#include "eng/Headless.h"
#include "eng/TableViewCell.h"
#include "gui/QNTableView.h"

namespace {

// n cells of one size; every cell is a plain cell.
struct Cells : eng::TableViewDataSource {
    long n = 0;
    eng::Size size;
    long numberOfCells(eng::TableView*) override { return n; }
    eng::Size cellSize(eng::TableView*) override { return size; }
    // Takes a cell from the table for reuse before creating one. The index is ignored, so cells
    // differ only in what the table itself sets on them, such as their index and position.
    eng::TableViewCell* cellAtIndex(eng::TableView* t, long) override {
        eng::TableViewCell* c = t->dequeueCell();
        return c ? c : eng::TableViewCell::create();
    }
};

class GridTableView : public gui_test::GuiFixture {
protected:
    // Overwrites the shared source, so all tables built in one test read the count and cell size
    // of the latest call. The reload comes after the direction, so that the grid is worked out for
    // it.
    QNTableView* table(eng::Size view, long n, eng::Size cell,
                       eng::ScrollView::Direction dir = eng::ScrollView::Direction::Vertical) {
        cells.n = n;
        cells.size = cell;
        QNTableView* t = QNTableView::create(&cells, view);
        t->setDirection(dir);
        t->reloadData();
        scene->addChild(t);
        return t;
    }
    // The table is given its address and asks it again on later reloads, so it has to outlive the
    // call to table().
    Cells cells;
};

} // namespace

TEST_F(GridTableView, ContentSizeAndCellsPerLine) {
    using D = eng::ScrollView::Direction;
    struct Case {
        const char* what;
        eng::Size view;
        long n;
        eng::Size cell;
        D dir;
        uint32_t cols;
        eng::Size content;
        float scale = 1;  // of the container
    };
    // In a vertical table 600 / 140 gives 4 cells per row, 10 cells need 3 rows of 100, and the
    // 560 points used are raised to the view's 600. In a horizontal one 250 / 120 gives 2 per
    // column and 5 cells need 3 columns; the width 300 is raised to 400, but the height stays 2 x
    // 120 = 240. At half scale the view counts as 600 / 0.5 = 1200 wide, which gives 8 per row.
    const Case cases[] = {
        {"vertical: 4 of 140 in 600, 3 rows", {600, 200}, 10, {140, 100}, D::Vertical, 4, {600, 300}},
        {"vertical exact fit: 4 of 150 in 600, 2 rows", {600, 200}, 8, {150, 100}, D::Vertical, 4, {600, 200}},
        {"vertical wider view than the cells keeps the view width", {1000, 200}, 2, {140, 100}, D::Vertical, 7,
         {1000, 100}},
        {"horizontal: 2 of 120 in 250 high, 3 columns raised to the view width", {400, 250}, 5, {100, 120},
         D::Horizontal, 2, {400, 240}},
        {"horizontal narrower view keeps the columns' width", {200, 250}, 5, {100, 120}, D::Horizontal, 2,
         {300, 240}},
        {"no cells: nothing", {600, 200}, 0, {140, 100}, D::Vertical, 1, {0, 0}},
        {"a view narrower than a cell still puts one per row", {100, 200}, 3, {140, 50}, D::Vertical, 1,
         {140, 150}},
        {"a view lower than a cell still puts one per column", {300, 50}, 3, {40, 120}, D::Horizontal, 1,
         {300, 120}},
        {"cell size 0: empty content", {600, 200}, 5, {0, 0}, D::Vertical, 1, {0, 0}},
        {"cell width 0 in a horizontal table: empty content", {600, 200}, 5, {0, 40}, D::Horizontal, 1, {0, 0}},
        {"vertical in a container at half scale: cells across the unscaled width", {600, 200}, 10, {140, 100},
         D::Vertical, 8, {1200, 200}, 0.5f},
        {"horizontal at half scale: cells per column from the view height itself, width raised to the unscaled view",
         {400, 250}, 5, {100, 120}, D::Horizontal, 2, {800, 240}, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNTableView* t = table(c.view, c.n, c.cell, c.dir);
        // The helper has laid the table out at the container's initial scale, so a second reload
        // works the grid out for the new one.
        if (c.scale != 1) {
            t->getContainer()->setScale(c.scale);
            t->reloadData();
        }
        EXPECT_EQ(t->getColCount(), c.cols);
        EXPECT_EQ(t->getContainerSize(), c.content);
        t->removeFromParent();
    }
}

TEST_F(GridTableView, CellsAreCentredInEvenSlots) {
    struct Case {
        const char* what;
        eng::Size view;
        long n;
        eng::Size cell;
        eng::ScrollView::Direction dir;
        long idx;
        eng::Vec2 at;
    };
    using D = eng::ScrollView::Direction;
    // Four cells share 600 points, so a slot is 150 wide and a cell of 140 starts (150 - 140) / 2
    // = 5 into it. Cell 5 is row 1, slot 1: x = 150 + 5, y = 100. The horizontal table fills
    // columns of two, so cell 3 is column 1, slot 1, with no spare height to share out.
    const Case cases[] = {
        {"cell 0 of 140 in a slot of 150", {600, 200}, 10, {140, 100}, D::Vertical, 0, {5, 0}},
        {"cell 5: second row, second slot", {600, 200}, 10, {140, 100}, D::Vertical, 5, {155, 100}},
        {"cell 3: last slot of the first row", {600, 200}, 10, {140, 100}, D::Vertical, 3, {455, 0}},
        {"exact fit: no spare width", {600, 200}, 8, {150, 100}, D::Vertical, 1, {150, 0}},
        {"horizontal: cell 3 in column 1, slot 1 of 120", {400, 250}, 5, {100, 120}, D::Horizontal, 3, {100, 120}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QNTableView* t = table(c.view, c.n, c.cell, c.dir);
        EXPECT_EQ(t->cellOffsetForIndex(c.idx), c.at);  // bottom-up: no flip
        t->removeFromParent();
    }
}

// Round trip between the two mappings. The sizes leave uneven figures on purpose of coverage: 610
// / 4 makes slots of 152.5, and 17 cells leave the last line with a single cell in both
// directions.
TEST_F(GridTableView, IndexAtTheCentreOfEveryCellIsThatCell) {
    using D = eng::ScrollView::Direction;
    for (D dir : {D::Vertical, D::Horizontal}) {
        SCOPED_TRACE(dir == D::Vertical ? "vertical" : "horizontal");
        QNTableView* t = table({610, 370}, 17, {140, 90}, dir);
        for (long i = 0; i < 17; ++i) {
            // Adding half a cell, 70 by 45, moves from the cell's corner to its centre.
            eng::Vec2 o = t->cellOffsetForIndex(i);
            EXPECT_EQ(t->cellIndexAtOffset(eng::Vec2(o.x + 70, o.y + 45)), i) << "cell " << i;
        }
        t->removeFromParent();
    }
}

TEST_F(GridTableView, IndexAtAnOffsetCountsSlotsFromTheCellsCentredStart) {
    // 4 cells of 140 in slots of 150: each cell starts 5 into its slot, and a point in the
    // first 5 of a slot still belongs to the slot before.
    struct Case {
        const char* what;
        eng::Vec2 at;
        long idx;
    };
    // The 5 points of centring come off before dividing by 150: x = 152 gives 147, still slot 0,
    // while 155 gives exactly 150, slot 1. The first slot has none before it, so x = 4 on the
    // second row stays at cell 4 and does not fall back to cell 3. For x = 600, 595 / 150 is slot
    // 3, and 4 + 3 = 7.
    const Case cases[] = {
        {"inside cell 0", {70, 50}, 0},
        {"the gap after cell 0, at the start of the second slot", {152, 50}, 0},
        {"the left edge of cell 1", {155, 50}, 1},
        {"just left of cell 4 on the second row", {4, 150}, 4},
        {"the last slot of the second row", {600, 199}, 7},
    };
    QNTableView* t = table({600, 200}, 10, {140, 100});
    for (const auto& c : cases) EXPECT_EQ(t->cellIndexAtOffset(c.at), c.idx) << c.what;
}

// With no cell size there are no slots to count, so every point tried, a negative one included,
// gives kNoCell. The step then shows that filling the view creates no cells for the five items
// either.
TEST_F(GridTableView, CellSizeZeroHasNoCellAnywhere) {
    QNTableView* t = table({600, 200}, 5, {0, 0});
    for (eng::Vec2 p : {eng::Vec2(0, 0), eng::Vec2(10, 10), eng::Vec2(-5, 300)})
        EXPECT_EQ(t->cellIndexAtOffset(p), eng::TableView::kNoCell);
    eng::headless::step();
    EXPECT_TRUE(t->liveCells().empty());
}

TEST_F(GridTableView, TopDownGridShowsItsFirstRowsAtTheTop) {
    cells.n = 10;
    cells.size = eng::Size(140, 100);
    QNTableView* t = QNTableView::create(&cells, eng::Size(600, 200));
    t->setDirection(eng::ScrollView::Direction::Vertical);
    // Set ahead of the reload, which the table() helper would already have done before returning.
    t->setFillOrder(eng::TableView::FillOrder::TopDown);
    t->reloadData();
    scene->addChild(t);
    eng::headless::step();
    // Rows 0 and 1 fill the 200-point view; row 0 at the top of the 300-high content.
    auto live = t->liveCells();
    // The indexed checks below need all eight cells. Row 0 starts at 300 - 100 = 200 and row 1 at
    // 100, and cell 5 is the second slot of row 1. The offset 200 - 300 = -100 lines the top of
    // the content up with the top of the view.
    ASSERT_EQ(live.size(), 8u);
    EXPECT_EQ(live[0]->getIdx(), 0);
    EXPECT_EQ(live[0]->getPosition(), eng::Vec2(5, 200));
    EXPECT_EQ(live[5]->getPosition(), eng::Vec2(155, 100));
    EXPECT_EQ(t->getContentOffset(), eng::Vec2(0, -100));
}

TEST_F(GridTableView, ContentIsWorkedOutAtCreation) {
    cells.n = 10;
    cells.size = eng::Size(140, 100);
    // No direction is set either; the figures expected are those of a vertical table.
    QNTableView* t = QNTableView::create(&cells, eng::Size(600, 200));  // no reload yet
    EXPECT_EQ(t->getColCount(), 4u);
    EXPECT_EQ(t->getContainerSize(), eng::Size(600, 300));
}

TEST_F(GridTableView, ColumnCountOfATwoWayTableIsKeptAndAtLeastOne) {
    QNTableView* t = table({600, 200}, 10, {100, 50}, eng::ScrollView::Direction::Both);
    // The setter works the content out by itself, without a reload: 10 cells in 3 columns need 4
    // rows of 50. With 0 the count becomes 1, which gives 10 rows and a height of 500.
    t->setColCount(3);
    EXPECT_EQ(t->getColCount(), 3u);
    EXPECT_EQ(t->getContainerSize(), eng::Size(600, 200));  // 3 x 100 raised to 600; 4 rows
    t->setColCount(0);
    EXPECT_EQ(t->getColCount(), 1u);
    EXPECT_EQ(t->getContainerSize(), eng::Size(600, 500));

    // On a vertical table the next computation works it out again.
    QNTableView* v = table({600, 200}, 10, {140, 100});
    // The 2 does not survive the reload, which derives 600 / 140 = 4 again.
    v->setColCount(2);
    v->reloadData();
    EXPECT_EQ(v->getColCount(), 4u);
}
