#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/AutoReleaseNode.h"
#include "Model/PathPointSt.h"
#include "Model/VelmoraMapHint.h"
#include "Model/velmoraPointSt.h"

namespace eng {
class Sprite;
}

// The loaded map of the map scene: ids and flip mode from the enter-game message, its name
// and place hints (owned), the walking grid read from "map/%d.bound", the background
// picture and the node of its looping animations, and the state of one path search.
//
// Map points are pixels, x right and y down from the picture's top-left corner. A cell
// holds 0 (walkable), 1 (blocked, the only value isBlock reports), 2 (walkable, shaded)
// or anything else (an obstacle to sight and search that isBlock does not report).
class VelmoraMap : public AutoReleaseNode {
public:
    VelmoraMap();  // autoreleased
    ~VelmoraMap() override;

    bool init() override;
    void onExit() override;

    // ---- the grid ---------------------------------------------------------------------------
    // Reads "map/<resId>.bound" through the file search paths. A missing or empty file, or
    // one refused by loadGrid, leaves the map without a grid and with all sizes 0.
    bool loadGridFile(int resId);
    // Parses grid text: comma-separated decimal tokens (leading blanks and a sign allowed,
    // the leading digits read, 0 when none): pixel width, pixel height, tile width, tile
    // height, columns, rows, then the cells row by row from the top, stored by the flip mode
    // (1 columns mirrored, 2 rows mirrored, 3 both). 3 is stored as 0; missing cells stay 0;
    // tokens after the last cell are ignored. A header out of range (tiles 1-4096 px,
    // columns and rows 1-8192, at most 4194304 cells, pixel sizes 1-32767) or a token beyond
    // 32 bits refuses the whole text: no grid and one log line naming `source` and why.
    bool loadGrid(const char* data, size_t length, const char* source);
    bool hasGrid() const { return grid_ != nullptr; }

    void pixel2tileIndex(int x, int y, int* column, int* row) const;
    void tileIndex2pixel(int column, int row, int* x, int* y) const;
    // The cell value; 1 outside the grid or without one ("getBoundData out of range" is
    // logged once per map, later ones are only counted).
    int32_t getBoundData(int column, int row);
    int32_t getBoundDataByPos(int x, int y);
    bool isBlock(bool canFly, int x, int y);
    // Which side of the line (a, b) -> (c, d) the point (e, f) lies on, in 64 bits.
    static int64_t getSideOnLine(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f);
    // Line of sight from (x0, y0) to (x1, y1): false without a grid or with a negative
    // coordinate; the start's own tile is skipped, the target's tested; a tile not 0 or 2 obstructs unless the infinite line
    // passes strictly beside all its corners. isCanThrough walks only the tiles the line
    // can touch; isCanThroughEx scans the whole box; they always agree.
    bool isCanThrough(bool canFly, int x0, int y0, int x1, int y1) const;
    bool isCanThroughEx(bool canFly, int x0, int y0, int x1, int y1) const;

    // ---- path search ------------------------------------------------------------------------
    // A walking path from (x0, y0) to (x1, y1) as a new tracked array the caller owns:
    // (x0, y0) first when withStart, the cell centres of the search, then the target (moved
    // to the nearest walkable cell's centre when it lies in a blocked cell). Count 0 and no
    // array when there is none.
    void findPath(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points, bool withStart);
    // A search of its own can stand in for the grid's (tests and benchmarks of the roles that
    // walk, which need no grid file); null restores the grid's search.
    using PathFunction = void (*)(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points,
                                  bool withStart);
    static void setPathFunction(PathFunction f) { pathFunction_ = f; }

    // Nodes come from a pool the map owns; initFindPath recycles all of them.
    void initFindPath();
    void addNode(PathPointSt* node);
    PathPointSt* getPointByPos(int column, int row) const;
    PathPointSt* getNearestReachablePoint(int x, int y);
    PathPointSt* getNearestPoint(int x, int y);
    PathPointSt* getSmallestUnknowWholeDistancePoint(bool canFly, PathPointSt* current, PathPointSt* goal);
    bool deepFirst(bool canFly, PathPointSt* root, PathPointSt* goal);
    void getPathResult(bool canFly, int x0, int y0, int x1, int y1, PathPointSt* start, int* count,
                       velmoraPointSt** points, bool withStart);
    // The node list of the last search, oldest first.
    PathPointSt* getNodeList() const { return head_; }

    // ---- what the enter-game message gives ---------------------------------------------------
    // Takes the name and the hints (tracked) over, freeing what it held.
    void setName(char* name);
    void setHints(int count, VelmoraMapHint* hints);
    // Forgets, without freeing, the name or the hints when they are these: another map takes
    // them over.
    void disown(const char* name, const VelmoraMapHint* hints);
    const char* getName() const { return name_; }
    int getHintCount() const { return hintCount_; }
    const VelmoraMapHint* getHints() const { return hints_; }

    eng::Node* getAnimationNode() const { return animationNode_; }
    eng::Sprite* getBackground() const { return background_; }
    void setBackground(eng::Sprite* background) { background_ = background; }

    int32_t getPixelWidth() const { return pixelWidth_; }
    int32_t getPixelHeight() const { return pixelHeight_; }
    int32_t getTileWidth() const { return tileWidth_; }
    int32_t getTileHeight() const { return tileHeight_; }
    int32_t getColumns() const { return columns_; }
    int32_t getRows() const { return rows_; }
    const int32_t* getGrid() const { return grid_; }
    // Cells asked of getBoundData outside the grid since the map was made.
    long getOutOfRangeCount() const { return outOfRange_; }

    int32_t mapId = 0;
    int32_t resId = 0;
    uint8_t flag = 0;   // the enter-game message's first map byte was 1
    int32_t flip = 0;   // 0 none, 1 columns mirrored, 2 rows mirrored, 3 both
    int8_t extra = 0;   // the enter-game message's second map byte

    // At most this many search steps; 200 per cell of Manhattan distance below it.
    static constexpr int kMaxSearchSteps = 4000;

private:
    void freeHints();
    void clearGrid();
    // The cell value without logging; 1 outside the grid.
    int32_t cell(int column, int row) const {
        return column >= 0 && row >= 0 && column < columns_ && row < rows_ ? grid_[row * columns_ + column] : 1;
    }
    static bool clearForSight(int32_t v) { return v == 0 || v == 2; }
    // A point left of or above the map (a negative coordinate) sees nothing and is seen by
    // nothing: its tile box would reach arbitrarily far outside the grid. Points beyond the
    // right or bottom edge fall in the last column or row.
    static bool outsideMap(int x0, int y0, int x1, int y1) { return x0 < 0 || y0 < 0 || x1 < 0 || y1 < 0; }
    bool tileObstructs(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int c, int r) const;
    PathPointSt* newNode(int column, int row);
    PathPointSt* nearest(int x, int y, bool acceptShaded);
    // Which neighbours the centre of (c, r) sees, bit (dc + 1) * 3 + (dr + 1) for the one at
    // (c + dc, r + dr), computed once per cell with the line-of-sight test itself.
    uint16_t neighbourMask(int c, int r);
    bool visited(int c, int r) const { return stamps_[r * columns_ + c] == generation_; }
    void markVisited(const PathPointSt* n) { stamps_[n->row * columns_ + n->column] = generation_; }

    static inline PathFunction pathFunction_ = nullptr;

    char* name_ = nullptr;
    int hintCount_ = 0;
    VelmoraMapHint* hints_ = nullptr;
    eng::Node* animationNode_ = nullptr;  // a child
    eng::Sprite* background_ = nullptr;   // a child while set

    int32_t pixelWidth_ = 0, pixelHeight_ = 0;
    int32_t tileWidth_ = 0, tileHeight_ = 0;
    int32_t columns_ = 0, rows_ = 0;
    int32_t* grid_ = nullptr;  // tracked, columns x rows
    long freeCells_ = 0;       // cells of value 0
    long walkableCells_ = 0;   // cells of value 0 or 2
    long outOfRange_ = 0;

    // Search state: the node list, the pool its nodes come from, the per-cell visited stamps
    // of the running search and the lazily built neighbour table (bit 9: computed).
    PathPointSt* head_ = nullptr;
    PathPointSt* tail_ = nullptr;
    PathPointSt* pool_ = nullptr;  // tracked, kPoolSize nodes
    int poolUsed_ = 0;
    uint32_t* stamps_ = nullptr;     // tracked, one per cell
    uint32_t generation_ = 0;
    uint16_t* neighbours_ = nullptr; // tracked, one per cell: the seen neighbours, bit 9 computed
    static constexpr int kPoolSize = kMaxSearchSteps + 16;
};
