/*
 * Checks which cells a table view creates, where it places them, what it recycles, and what it
 * tells its delegate about touches. One Source object acts as both data source and delegate, and
 * its counters and journal are what the tests compare with the expected cells and events. A test
 * usually builds a table in a running scene through makeTable, scrolls or reloads it, then reads
 * the live cells back. Two subclasses replace the index and offset computations to show how the
 * public methods wrap them. Tests that loop over cases reset the director after each pass, so that
 * every case starts with its own scene.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "eng/TableView.h"
#include "eng/TableViewCell.h"
#include "eng/TableViewDataSource.h"
#include "eng/TableViewDelegate.h"

using namespace eng;

namespace {

using Strings = std::vector<std::string>;
using Indices = std::vector<long>;
using Fill = TableView::FillOrder;
using Dir = ScrollView::Direction;

struct Source : TableViewDataSource, TableViewDelegate {
    long n = 10;
    Size size{100, 40};
    // When false, cellAtIndex never dequeues, so recycled cells are not taken back and the limit
    // on the free list can be observed.
    bool reuse = true;
    int made = 0;
    Strings journal;
    // Runs after the journal entry is written, so the touch is on record even if the callback
    // removes the table.
    std::function<void(TableView*)> onTouched;

    long numberOfCells(TableView*) override { return n; }
    Size cellSize(TableView*) override { return size; }
    // The requested index is ignored because the cells are blank. Only cells that could not be
    // dequeued count in made, which lets a test tell reuse from creation.
    TableViewCell* cellAtIndex(TableView* t, long) override {
        TableViewCell* c = reuse ? t->dequeueCell() : nullptr;
        if (!c) {
            c = TableViewCell::create();
            ++made;
        }
        return c;
    }
    void cellTouched(TableView* t, TableViewCell* c) override {
        journal.push_back("touched" + std::to_string(c->getIdx()));
        if (onTouched) onTouched(t);
    }
    void cellHighlighted(TableView*, TableViewCell* c) override { journal.push_back("hi" + std::to_string(c->getIdx())); }
    void cellUnhighlighted(TableView*, TableViewCell* c) override {
        journal.push_back("un" + std::to_string(c->getIdx()));
    }
    void cellWillRecycle(TableView*, TableViewCell* c) override {
        journal.push_back("recycle" + std::to_string(c->getIdx()));
    }
};

// Keeps the order of liveCells(), so comparisons with an expected list check the order as well as
// the set.
Indices live(const TableView* t) {
    Indices out;
    for (auto* c : t->liveCells()) out.push_back(c->getIdx());
    return out;
}

Scene* runScene() {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    return s;
}

// A table at (0, 0) in a running scene, filled and reloaded.
TableView* makeTable(Source& src, Size view, Fill fill, Dir dir = Dir::Vertical) {
    Scene* s = runScene();
    // The table gets the address of src here and again as its delegate, so src has to exist for as
    // long as the table calls it. Direction and fill order are set before reloadData(), which
    // makes the first layout use them.
    TableView* t = TableView::create(&src, view);
    t->setDirection(dir);
    t->setFillOrder(fill);
    t->setDelegate(&src);
    s->addChild(t);
    t->reloadData();
    return t;
}

} // namespace

// Ten cells of 100 x 40 (content 400 high) in a 100 x 100 view.
TEST(TableVisibleCells, OnlyCellsOverlappingTheViewExist) {
    struct Case {
        const char* what;
        Fill fill;
        bool setOffset;
        Vec2 offset;
        Indices cells;
    };
    // At offset y the view shows content from -y to 100 - y. Bottom-up, cell i covers 40i to 40i +
    // 40: the opening offset 100 - 400 = -300 shows 300 to 400, so cells 7 to 9, and cell 7 (280
    // to 320) is only partly in view. At -20 the range ends at 120, exactly where cell 3 starts,
    // so cell 3 is left out. Top-down, cell i starts at 360 - 40i instead.
    const Case cases[] = {
        {"bottom-up opens at the top of the content: the last cells", Fill::BottomUp, false, {}, {7, 8, 9}},
        {"bottom-up at offset 0 shows the first cells", Fill::BottomUp, true, {0, 0}, {0, 1, 2}},
        {"a cell that only touches the view's edge is not made", Fill::BottomUp, true, {0, -20}, {0, 1, 2}},
        {"top-down opens with cell 0 at the top", Fill::TopDown, false, {}, {0, 1, 2}},
        {"top-down at offset 0 shows the last cells", Fill::TopDown, true, {0, 0}, {7, 8, 9}},
        {"content scrolled out of the view shows nothing", Fill::BottomUp, true, {0, 500}, {}},
        {"content scrolled below the view shows nothing", Fill::TopDown, true, {0, -400}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source src;
        TableView* t = makeTable(src, {100, 100}, c.fill);
        if (c.setOffset) t->setContentOffset(c.offset);
        EXPECT_EQ(live(t), c.cells);
        for (auto* cell : t->liveCells()) {
            EXPECT_EQ(cell->getParent(), t->getContainer());
            EXPECT_EQ(cell->getPosition(), t->cellOffsetForIndex(cell->getIdx()));
        }
        // Ends the scene while src, which is local to this pass, still exists.
        Director::getInstance()->reset();
    }
}

TEST(TableVisibleCells, CellsLeavingTheViewAreRecycledAndReused) {
    Source src;
    TableView* t = makeTable(src, {100, 100}, Fill::BottomUp);
    t->setContentOffset({0, 0});
    src.journal.clear();
    int madeBefore = src.made;
    // Moves from content 0 to 100 to content 300 to 400, so no cell stays in view. The three old
    // cells must be recycled before new ones are requested; otherwise made would rise and the free
    // list would not end up empty.
    t->setContentOffset({0, -300});
    EXPECT_EQ(live(t), (Indices{7, 8, 9}));
    EXPECT_EQ(src.journal, (Strings{"recycle0", "recycle1", "recycle2"}));
    EXPECT_EQ(src.made, madeBefore) << "new cells came from the free list";
    EXPECT_EQ(t->freeCellCount(), 0u);
}

TEST(TableVisibleCells, ADataSourceThatAlwaysMakesNewCellsDoesNotGrowTheFreeList) {
    Source src;
    src.reuse = false;
    TableView* t = makeTable(src, {100, 100}, Fill::BottomUp);
    for (int i = 0; i < 50; ++i) {
        // Even passes go to one end of the content and odd passes to the other, so the two
        // positions share no cell and each move replaces all that is shown.
        t->setContentOffset({0, i % 2 ? 0.0f : -300.0f});
        t->reloadData();
    }
    EXPECT_LE(t->freeCellCount(), 8u);
    // Lets pending releases happen first, so the count below covers just the cells still held:
    // three shown and up to eight free.
    headless::step();
    EXPECT_LE(Ref::liveByClass()[typeid(TableViewCell).name()], 3u + 8u);
}

TEST(TableVisibleCells, FreeCellsAreKeptUpToTwiceTheMostShownAndAtLeastEight) {
    struct Case {
        const char* what;
        Size view;  // 40-high cells
        size_t kept;
    };
    const Case cases[] = {
        {"three shown: at least eight", {100, 100}, 8},
        {"ten shown: twenty", {100, 400}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source src;
        src.n = 40;
        src.reuse = false;  // every reload recycles what is shown and makes it anew
        TableView* t = makeTable(src, c.view, Fill::BottomUp);
        t->setContentOffset({0, 0});
        // Ten reloads recycle far more cells than may be kept: about 30 with three shown, against
        // max(8, 2 x 3) = 8, and about 100 with ten shown, against 2 x 10 = 20. The list is
        // therefore full when it is counted.
        for (int i = 0; i < 10; ++i) t->reloadData();
        EXPECT_EQ(t->freeCellCount(), c.kept);
        Director::getInstance()->reset();
    }
}

TEST(TableWrappers, TopDownFlipsOffsetsAndPoints) {
    Source src;
    TableView* t = makeTable(src, {100, 100}, Fill::TopDown);
    // Top-down, a cell's y is content height - its offset - its height: 400 - 0 - 40 = 360 for
    // cell 0 and 400 - 360 - 40 = 0 for cell 9. Points are flipped too: y 399 becomes 1, in cell
    // 0, and y 1 becomes 399, in cell 9.
    EXPECT_EQ(t->cellOffsetForIndex(0), Vec2(0, 360));
    EXPECT_EQ(t->cellOffsetForIndex(9), Vec2(0, 0));
    EXPECT_EQ(t->cellIndexAtOffset({0, 399}), 0);
    EXPECT_EQ(t->cellIndexAtOffset({0, 1}), 9);
    EXPECT_EQ(t->cellIndexAtOffset({0, 0}), TableView::kNoCell) << "content height - 0 is beyond the last cell";
    // The new order applies to these computations at once, without a reload.
    t->setFillOrder(Fill::BottomUp);
    EXPECT_EQ(t->cellOffsetForIndex(9), Vec2(0, 360));
    EXPECT_EQ(t->cellIndexAtOffset({0, 0}), 0);
}

namespace {
// Hands back a chosen raw index and remembers the point it was asked about.
class RawIndexTable : public TableView {
public:
    static RawIndexTable* create(TableViewDataSource* ds) {
        auto* t = new RawIndexTable;
        t->initWithViewSize(Size(100, 100));
        t->autorelease();
        t->setDataSource(ds);
        // Called by hand because this table is never reloaded; the top-down flip needs the content
        // height of 400. The data source has to be set first, as the size depends on its cells.
        t->updateContentSize();
        return t;
    }
    long raw = 0;
    Vec2 asked;

protected:
    long indexFromOffset(Vec2 p) override {
        asked = p;
        return raw;
    }
};
} // namespace

TEST(TableWrappers, ComputedIndicesAreMappedByTheFixedRules) {
    struct Case {
        long raw, result;
    };
    // With ten cells, a raw -1 means no cell, while a lower number is raised to 0. A raw index
    // equal to the cell count is already out of range and gives kNoCell.
    const Case cases[] = {{-1, TableView::kNoCell}, {-5, 0}, {0, 0}, {9, 9}, {10, TableView::kNoCell}};
    runScene();
    Source src;
    RawIndexTable* t = RawIndexTable::create(&src);
    for (const auto& c : cases) {
        t->raw = c.raw;
        EXPECT_EQ(t->cellIndexAtOffset({3, 100}), c.result) << "raw " << c.raw;
    }
    t->setFillOrder(Fill::TopDown);
    t->cellIndexAtOffset({3, 100});
    EXPECT_EQ(t->asked, Vec2(3, 300)) << "content height 400 - y";
}

namespace {
// A grid: several cells side by side in each row of a vertical table, centred in
// equal slots of the content width.
class GridTable : public TableView {
public:
    static GridTable* create(TableViewDataSource* ds, Size view) {
        auto* t = new GridTable;
        t->initWithViewSize(view);
        t->autorelease();
        t->setDataSource(ds);
        t->updateContentSize();
        return t;
    }
    // Set by updateContentSize() and read by both computations below, so it is only right once
    // that method has run for the current view and cell size.
    long cols = 1;

protected:
    void updateContentSize() override {
        long n = numberOfCells();
        Size cs = cellSize();
        // Counts the whole cells that fit across the view in the container's scale: 600 / 140
        // gives 4. The minimum of 1 keeps the divisions by cols valid when a cell is wider than
        // the view.
        cols = std::max(1L, static_cast<long>(getViewSize().width / getContainer()->getScaleX() / cs.width));
        // Rounds up so that a part-filled last row still gets its height: ten cells in four
        // columns take (10 + 3) / 4 = 3 rows.
        long lines = (n + cols - 1) / cols;
        setContainerSize(Size(std::max(cs.width * static_cast<float>(cols), getViewSize().width),
                              cs.height * static_cast<float>(lines)));
        // This override does not call the base method, so it has to make this call itself, after
        // the new size is in place.
        resetOffsetOnDirectionChange();
    }
    // Counts rows from 0 upward and leaves the top-down flip to the caller. With 150-wide slots
    // and 140-wide cells the margin is 5, so cell 5 (column 1, row 1) gets (155, 100).
    Vec2 offsetFromIndex(long i) override {
        Size cs = cellSize();
        float slot = getContainerSize().width / static_cast<float>(cols);
        return Vec2(static_cast<float>(i % cols) * slot + (slot - cs.width) * 0.5f,
                    static_cast<float>(i / cols) * cs.height);
    }
    // The reverse of offsetFromIndex(). A point in the left margin gives a small negative
    // fraction, which the cast turns into column 0, and a point past the last column is held to
    // cols - 1. The row is not limited here; cellIndexAtOffset() deals with indices beyond the
    // last cell.
    long indexFromOffset(Vec2 p) override {
        Size cs = cellSize();
        float slot = getContainerSize().width / static_cast<float>(cols);
        long col = static_cast<long>((p.x - (slot - cs.width) * 0.5f) / slot);
        long row = static_cast<long>(p.y / cs.height);
        return cols * row + std::min(col, cols - 1);
    }
};
} // namespace

TEST(TableWrappers, ASubclassesComputationsPlaceAndSelectTheCells) {
    Scene* s = runScene();
    Source src;
    src.size = Size(140, 100);
    GridTable* t = GridTable::create(&src, Size(600, 300));
    t->setFillOrder(Fill::TopDown);
    s->addChild(t);
    t->reloadData();
    EXPECT_EQ(t->getContainerSize(), Size(600, 300));
    EXPECT_EQ(live(t), (Indices{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Row 0 flips to 300 - 0 - 100 = 200, and row 1 to 300 - 100 - 100 = 100. In the lookup below,
    // y 150 flips to 150, which is row 1, and x 160 is column 1, so the index is 4 + 1 = 5.
    EXPECT_EQ(t->cellAtIndex(0)->getPosition(), Vec2(5, 200));
    EXPECT_EQ(t->cellAtIndex(5)->getPosition(), Vec2(155, 100));
    EXPECT_EQ(t->cellIndexAtOffset({160, 150}), 5);
}

TEST(TableReload, KeepsTheOffsetExceptAfterADirectionChange) {
    struct Case {
        const char* what;
        Fill fill;
        float viewH;
        long n0;
        bool setOffset;
        Vec2 before;
        long n1;
        Dir dir1;
        Vec2 after;
        Indices cells;
    };
    // Bottom-up keeps the raw offset, while top-down keeps the distance from the top. Going from
    // 10 to 15 rows adds 200 to the height, so -300 becomes -500 and 0 becomes -200. Three rows in
    // an emptied table open at 100 - 120 = -20. The last case switches to Horizontal, where the
    // offset returns to 0 and one 100-wide cell fills the view.
    const Case cases[] = {
        {"bottom-up keeps its offset as it stands", Fill::BottomUp, 100, 10, true, {0, -100}, 15, Dir::Vertical,
         {0, -100}, {2, 3, 4}},
        {"top-down at the top stays at the top when rows are added", Fill::TopDown, 100, 10, false, {}, 15,
         Dir::Vertical, {0, -500}, {0, 1, 2}},
        {"top-down scrolled to its end keeps the rows it showed", Fill::TopDown, 200, 10, true, {0, 0}, 15,
         Dir::Vertical, {0, -200}, {5, 6, 7, 8, 9}},
        {"a table made empty shows its first rows once filled", Fill::TopDown, 100, 0, false, {}, 3, Dir::Vertical,
         {0, -20}, {0, 1, 2}},
        {"same rows, same offset", Fill::TopDown, 100, 10, true, {0, -150}, 10, Dir::Vertical, {0, -150},
         {3, 4, 5, 6}},
        {"a change to vertical goes to the top", Fill::BottomUp, 100, 10, true, {0, -100}, 10, Dir::Horizontal,
         {0, 0}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source src;
        src.n = c.n0;
        TableView* t = makeTable(src, {100, c.viewH}, c.fill);
        if (c.setOffset) t->setContentOffset(c.before);
        // The new count and direction are set after the scroll and before the reload, so a single
        // reload has to deal with both against the old offset.
        src.n = c.n1;
        t->setDirection(c.dir1);
        t->reloadData();
        EXPECT_EQ(t->getContentOffset(), c.after);
        EXPECT_EQ(live(t), c.cells);
        Director::getInstance()->reset();
    }
}

TEST(TableReload, AChangeBackToVerticalOpensAtTheTop) {
    Source src;
    TableView* t = makeTable(src, {100, 100}, Fill::BottomUp, Dir::Horizontal);
    t->setContentOffset({-50, 0});
    t->setDirection(Dir::Vertical);
    t->reloadData();
    // The horizontal offset of -50 is dropped, and y becomes 100 - 400 = -300, the top of
    // bottom-up content.
    EXPECT_EQ(t->getContentOffset(), Vec2(0, t->minContainerOffset().y));
    EXPECT_EQ(live(t), (Indices{7, 8, 9}));
}

// Cells 0..2 at y 0..40, 40..80 and 80..120 of a 100 x 100 table at offset 0.
TEST(TableTaps, ATapReportsTheCellADragOrCancelOnlyUnhighlights) {
    struct Case {
        const char* what;
        long n;
        // A plain function pointer is enough because the gestures capture nothing and use fixed
        // points.
        void (*gesture)();
        Strings journal;
    };
    const Case cases[] = {
        {"a tap on a cell", 10, [] { headless::tap({50, 60}); }, {"hi1", "un1", "touched1"}},
        {"a drag beyond the threshold", 10, [] { headless::drag({50, 60}, {50, 90}); }, {"hi1", "un1"}},
        {"a cancelled touch", 10,
         [] {
             headless::touchBegan(0, {50, 60});
             headless::touchCancelled(0, {50, 60});
         },
         {"hi1", "un1"}},
        {"a short move that ends off the cell", 10,
         [] {
             // Starts at 78 in cell 1 and ends at 86 in cell 2. The finger moved only 8, but it
             // was lifted off the cell it pressed, so no touch is reported.
             headless::touchBegan(0, {50, 78});
             headless::touchMoved(0, {50, 86});
             headless::touchEnded(0, {50, 86});
         },
         {"hi1", "un1"}},
        {"a small wobble is still a tap", 10,
         [] {
             headless::touchBegan(0, {50, 60});
             // Wanders 8 along each axis, then ends at (52, 58), still inside cell 1.
             headless::touchMoved(0, {58, 52});
             headless::touchEnded(0, {52, 58});
         },
         {"hi1", "un1", "touched1"}},
        {"a touch in the view but on no cell", 1, [] { headless::tap({50, 90}); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Source src;
        src.n = c.n;
        TableView* t = makeTable(src, {100, 100}, Fill::BottomUp);
        t->setContentOffset({0, 0});
        // Making the table and setting the offset have already recycled cells; those entries are
        // not part of the gesture.
        src.journal.clear();
        c.gesture();
        Strings taps;
        // A drag also scrolls the table and may recycle cells, so these entries are dropped to
        // leave only the touch events.
        for (auto& e : src.journal)
            if (e.rfind("recycle", 0) != 0) taps.push_back(e);
        EXPECT_EQ(taps, c.journal);
        Director::getInstance()->reset();
    }
}

TEST(TableTaps, TheDelegateMayRemoveTheTableWhenACellIsTouched) {
    Source src;
    TableView* t = makeTable(src, {100, 100}, Fill::TopDown);
    headless::step();  // owned by the scene alone from now on
    src.onTouched = [](TableView* table) { table->removeFromParent(); };
    // The table opens at offset -300, so y 90 is content y 390, which flips to 10 and falls in
    // cell 0.
    headless::tap({50, 90});
    EXPECT_EQ(src.journal.back(), "touched0");
    // The callback removed the last owner, so the table and its cells must be gone by now. Looking
    // for the key itself requires that the class has no entry left.
    EXPECT_EQ(Ref::liveByClass().count(typeid(TableView).name()), 0u);
    EXPECT_EQ(Ref::liveByClass().count(typeid(TableViewCell).name()), 0u);
    (void)t;
}
