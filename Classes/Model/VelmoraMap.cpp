/*
 * Parses a comma-separated walking grid and answers sight, nearest-cell and path queries over it.
 * Pixels become tiles through pixel2tileIndex, and cell centres come back through tileIndex2pixel.
 * findPath returns the straight line when nothing obstructs it; otherwise it recycles the node
 * pool, picks a cell near each end, lets deepFirst link cells from the target back to the start,
 * and has getPathResult shorten that chain into points. The cells, visited stamps and neighbour
 * table are dropped together, while the node pool outlives a reload.
 */
#include "Model/VelmoraMap.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Util/velmora_mem.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/Sprite.h"

namespace {
constexpr int32_t kMaxTile = 4096;
constexpr int32_t kMaxSide = 8192;
// At 4 bytes per cell this cap means 16777216 bytes, so the sizes that loadGrid casts to int
// cannot overflow.
constexpr long kMaxCells = 4194304;
constexpr int32_t kMaxPixels = 32767;
constexpr int kHeaderTokens = 6;

// One token of grid text: leading blanks, a sign, then the leading digits (0 when none).
// False when the digits do not fit in 32 signed bits.
bool readToken(const char* p, const char* end, int32_t* out) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // One above INT32_MAX passes until the sign is applied, so "-2147483648" is read while
        // "2147483648" fails the last check. Stopping here also keeps v far from the 64-bit limit,
        // however many digits follow.
        if (v > int64_t{INT32_MAX} + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

} // namespace

VelmoraMap::VelmoraMap() {
    animationNode_ = eng::Node::create();
    animationNode_->setAnchorPoint(eng::Vec2(0, 0));
    animationNode_->setPosition(0, 0);
    addChild(animationNode_);
}

VelmoraMap::~VelmoraMap() {
    freeHints();
    VELMORA_FREE(name_);
    clearGrid();
    VELMORA_FREE(pool_);
}

bool VelmoraMap::init() {
    head_ = tail_ = nullptr;
    poolUsed_ = 0;
    return eng::Node::init();
}

void VelmoraMap::onExit() {
    initFindPath();
    eng::Node::onExit();
}

// ---- grid ---------------------------------------------------------------------------------

void VelmoraMap::clearGrid() {
    // The three arrays are sized by the same grid, so they go together. The node list is emptied
    // too, since its columns and rows belong to the old grid; pool_ stays allocated for the next
    // one.
    VELMORA_FREE(grid_);
    VELMORA_FREE(stamps_);
    VELMORA_FREE(neighbours_);
    grid_ = nullptr;
    stamps_ = nullptr;
    neighbours_ = nullptr;
    pixelWidth_ = pixelHeight_ = tileWidth_ = tileHeight_ = columns_ = rows_ = 0;
    freeCells_ = walkableCells_ = 0;
    head_ = tail_ = nullptr;
    poolUsed_ = 0;
}

bool VelmoraMap::loadGridFile(int resId) {
    char name[64];
    std::snprintf(name, sizeof name, "map/%d.bound", resId);
    std::optional<std::string> text = eng::FileUtils::getInstance()->getStringFromFile(name);
    if (!text || text->empty()) {
        clearGrid();
        eng::log("%s: no grid", name);
        return false;
    }
    return loadGrid(text->data(), text->size(), name);
}

// flip is applied while the cells are stored, so it must be set before this call; changing it
// later does not mirror a loaded grid. The former grid is gone even when the new text is refused.
bool VelmoraMap::loadGrid(const char* data, size_t length, const char* source) {
    clearGrid();
    if (!source) source = "grid";
    const char* end = data ? data + length : data;
    const char* p = data;
    int32_t header[kHeaderTokens] = {};
    int tokens = 0;
    auto refuse = [&](const char* why) {
        clearGrid();
        eng::log("%s refused: %s", source, why);
        return false;
    };
    long cells = 0;
    long n = 0;
    // The 7th token allocates the cells, zero-filled.
    auto allocate = [&] {
        grid_ = static_cast<int32_t*>(VELMORA_MALLOC(static_cast<int>(cells * 4)));
        if (!grid_) return false;
        pixelWidth_ = header[0];
        pixelHeight_ = header[1];
        tileWidth_ = header[2];
        tileHeight_ = header[3];
        columns_ = header[4];
        rows_ = header[5];
        return true;
    };
    // p may equal end, which gives an empty last token: a text ending in a comma yields one more
    // value of 0. Null data skips the loop and is refused for its missing header.
    while (p && p <= end) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<size_t>(end - p)));
        const char* tokenEnd = comma ? comma : end;
        if (tokens < kHeaderTokens) {
            if (!readToken(p, tokenEnd, &header[tokens])) return refuse("a header value beyond 32 bits");
            if (++tokens == kHeaderTokens) {
                const int32_t w = header[0], h = header[1], tw = header[2], th = header[3], c = header[4],
                              r = header[5];
                if (w < 1 || w > kMaxPixels || h < 1 || h > kMaxPixels) return refuse("pixel size out of 1-32767");
                if (tw < 1 || tw > kMaxTile || th < 1 || th > kMaxTile) return refuse("tile size out of 1-4096");
                if (c < 1 || c > kMaxSide || r < 1 || r > kMaxSide) return refuse("columns or rows out of 1-8192");
                cells = long{c} * r;
                if (cells > kMaxCells) return refuse("more than 4194304 cells");
            }
        } else {
            if (!grid_ && !allocate()) return refuse("no memory for the cells");
            int32_t v = 0;
            if (!readToken(p, tokenEnd, &v)) return refuse("a cell value beyond 32 bits");
            // n counts cells in text order; col and row say where each is stored. With 3 columns,
            // 2 rows and n = 3, g is 1 and hcol 0: flip 0 stores at index 3, flip 1 at index 5,
            // flip 3 at index 2.
            const long g = n / columns_, hcol = n % columns_;
            const long col = (flip == 1 || flip == 3) ? columns_ - 1 - hcol : hcol;
            const long row = (flip == 2 || flip == 3) ? rows_ - 1 - g : g;
            grid_[row * columns_ + col] = v == 3 ? 0 : v;
            if (++n == cells) break;
        }
        if (!comma) break;
        p = comma + 1;
    }
    if (tokens < kHeaderTokens) return refuse("fewer than six header values");
    // A header without cells: every cell is 0.
    if (!grid_ && !allocate()) return refuse("no memory for the cells");
    stamps_ = static_cast<uint32_t*>(VELMORA_MALLOC(static_cast<int>(cells * 4)));
    neighbours_ = static_cast<uint16_t*>(VELMORA_MALLOC(static_cast<int>(cells * 2)));
    if (!stamps_ || !neighbours_) return refuse("no memory for the search state");
    generation_ = 1;  // the stamps start at 0: nothing visited
    // nearest() relies on these totals to give up without scanning. They are taken once, so code
    // that changes a cell later would have to update them, and the cached neighbour masks around
    // it as well.
    for (long i = 0; i < cells; ++i) {
        freeCells_ += grid_[i] == 0;
        walkableCells_ += grid_[i] == 0 || grid_[i] == 2;
    }
    return true;
}

// Only the upper side is clamped. Division truncates toward zero, so with 32-pixel tiles x = -5
// still gives column 0 but x = -40 gives -1; callers must deal with negative results. Without a
// grid both indices are 0.
void VelmoraMap::pixel2tileIndex(int x, int y, int* column, int* row) const {
    int c = 0, r = 0;
    if (tileWidth_ > 0 && tileHeight_ > 0) {
        c = std::min(x / tileWidth_, columns_ - 1);
        r = std::min(y / tileHeight_, rows_ - 1);
    }
    if (column) *column = c;
    if (row) *row = r;
}

void VelmoraMap::tileIndex2pixel(int column, int row, int* x, int* y) const {
    if (x) *x = column * tileWidth_ + tileWidth_ / 2;
    if (y) *y = row * tileHeight_ + tileHeight_ / 2;
}

int32_t VelmoraMap::getBoundData(int column, int row) {
    if (grid_ && column >= 0 && row >= 0 && column < columns_ && row < rows_) return grid_[row * columns_ + column];
    if (outOfRange_++ == 0) eng::log("getBoundData out of range");
    return 1;
}

int32_t VelmoraMap::getBoundDataByPos(int x, int y) {
    int c = 0, r = 0;
    pixel2tileIndex(x, y, &c, &r);
    return getBoundData(c, r);
}

bool VelmoraMap::isBlock(bool canFly, int x, int y) {
    // Testing grid_ first makes a map without a grid block nothing, where getBoundData would
    // answer 1 and count the call as out of range.
    if (canFly || !grid_) return false;
    return getBoundDataByPos(x, y) == 1;
}

// A cross product whose sign gives the side: for the line (0, 0) to (10, 0), point (5, 3) yields
// 30, point (5, -3) yields -30, and a point on the line yields 0.
int64_t VelmoraMap::getSideOnLine(int64_t a, int64_t b, int64_t c, int64_t d, int64_t e, int64_t f) {
    return (c - a) * (f - b) - (d - b) * (e - a);
}

bool VelmoraMap::tileObstructs(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int c, int r) const {
    if (clearForSight(cell(c, r))) return false;
    const int64_t l = int64_t{c} * tileWidth_, t = int64_t{r} * tileHeight_;
    const int64_t rr = l + tileWidth_, b = t + tileHeight_;
    const int64_t s[4] = {getSideOnLine(x0, y0, x1, y1, l, t), getSideOnLine(x0, y0, x1, y1, l, b),
                          getSideOnLine(x0, y0, x1, y1, rr, t), getSideOnLine(x0, y0, x1, y1, rr, b)};
    // A corner exactly on the line gives 0 and fits neither case, so touching counts as
    // obstructing. With 32-pixel tiles the diagonal from (16, 16) to (48, 48) runs through (32,
    // 32), a corner of tiles (1, 0) and (0, 1): either one being blocked stops the diagonal step.
    const bool allAbove = s[0] > 0 && s[1] > 0 && s[2] > 0 && s[3] > 0;
    const bool allBelow = s[0] < 0 && s[1] < 0 && s[2] < 0 && s[3] < 0;
    return !allAbove && !allBelow;
}

bool VelmoraMap::isCanThroughEx(bool canFly, int x0, int y0, int x1, int y1) const {
    if (canFly) return true;
    if (!grid_ || outsideMap(x0, y0, x1, y1)) return false;
    int c0, r0, c1, r1;
    pixel2tileIndex(x0, y0, &c0, &r0);
    pixel2tileIndex(x1, y1, &c1, &r1);
    for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
        for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c) {
            // Skipping the start's tile lets a walker leave an obstructed one. It also makes the
            // test directional: swapping the two points can change the answer when one of them
            // lies in an obstructed tile.
            if (c == c0 && r == r0) continue;
            if (tileObstructs(x0, y0, x1, y1, c, r)) return false;
        }
    return true;
}

// The same answer as the box scan: in each row of the box only the columns the infinite
// line can reach (widened by one on each side against rounding) get the exact corner test.
bool VelmoraMap::isCanThrough(bool canFly, int x0, int y0, int x1, int y1) const {
    if (canFly) return true;
    if (!grid_ || outsideMap(x0, y0, x1, y1)) return false;
    int c0, r0, c1, r1;
    pixel2tileIndex(x0, y0, &c0, &r0);
    pixel2tileIndex(x1, y1, &c1, &r1);
    const int cLo = std::min(c0, c1), cHi = std::max(c0, c1);
    const int rLo = std::min(r0, r1), rHi = std::max(r0, r1);
    // Equal y values would divide by zero in the slope, and a single column leaves nothing to
    // narrow.
    if (y0 == y1 || cLo == cHi) return isCanThroughEx(false, x0, y0, x1, y1);
    const double slope = static_cast<double>(int64_t{x1} - x0) / (static_cast<double>(int64_t{y1} - y0));
    for (int r = rLo; r <= rHi; ++r) {
        const double ya = static_cast<double>(int64_t{r} * tileHeight_) - y0;
        const double yb = ya + tileHeight_;
        const double xa = x0 + ya * slope, xb = x0 + yb * slope;
        // Two columns are added on each side: a line exactly on a column boundary also touches the
        // tile to its left, and the rest absorbs rounding. For (16, 16) to (336, 336) with
        // 32-pixel tiles, row 5 spans x 160 to 192, so columns 3 to 8 are tested instead of 0 to
        // 10.
        const double from = std::floor(std::min(xa, xb) / tileWidth_) - 2;
        const double to = std::floor(std::max(xa, xb) / tileWidth_) + 2;
        // The bounds are compared as doubles before the cast because a nearly horizontal line can
        // give values no int holds. A span wholly beside the box becomes an empty range.
        const int cFrom = from <= cLo ? cLo : from >= cHi ? cHi + 1 : static_cast<int>(from);
        const int cTo = to >= cHi ? cHi : to <= cLo ? cLo - 1 : static_cast<int>(to);
        for (int c = cFrom; c <= cTo; ++c) {
            if (c == c0 && r == r0) continue;
            if (tileObstructs(x0, y0, x1, y1, c, r)) return false;
        }
    }
    return true;
}

// ---- search ---------------------------------------------------------------------------------

void VelmoraMap::initFindPath() {
    head_ = tail_ = nullptr;
    poolUsed_ = 0;
    // Raising the generation makes every stamp stale without touching the array. When the counter
    // wraps to 0 the stamps are cleared, or marks left by old searches could match again.
    if (stamps_ && ++generation_ == 0) {
        std::memset(stamps_, 0, static_cast<size_t>(columns_) * rows_ * sizeof *stamps_);
        generation_ = 1;
    }
}

PathPointSt* VelmoraMap::newNode(int column, int row) {
    if (!pool_) pool_ = static_cast<PathPointSt*>(VELMORA_MALLOC(kPoolSize * static_cast<int>(sizeof(PathPointSt))));
    // One search needs at most a node per step plus the two end nodes, which kPoolSize covers.
    // Outside findPath, nodes pile up until initFindPath is called, and then null is returned.
    if (!pool_ || poolUsed_ >= kPoolSize) return nullptr;
    PathPointSt* n = &pool_[poolUsed_++];
    *n = PathPointSt{nullptr, nullptr, column, row};
    return n;
}

void VelmoraMap::addNode(PathPointSt* node) {
    if (!node) return;
    // A node may be added only once between two calls of initFindPath; adding the tail again would
    // link it to itself and getPointByPos might not end.
    node->next = nullptr;
    if (tail_) tail_->next = node; else head_ = node;
    tail_ = node;
    if (stamps_ && node->column >= 0 && node->row >= 0 && node->column < columns_ && node->row < rows_)
        markVisited(node);
}

PathPointSt* VelmoraMap::getPointByPos(int column, int row) const {
    for (PathPointSt* n = head_; n; n = n->next)
        if (n->column == column && n->row == row) return n;
    return nullptr;
}

// Rings of growing radius around the pixel's tile, first acceptable cell in scan order
// (column offsets outer, row offsets inner). Only each ring's border is new (inner offsets
// name cells an earlier ring already refused), and offsets that the clamp at the grid's
// edge folds onto the cell just tested are skipped, so a tap deep in a blocked area costs
// O(r^2) and a grid with nothing acceptable answers at once. A pixel left of or above the
// map is taken at the map's edge, as one beyond its right or bottom edge is.
PathPointSt* VelmoraMap::nearest(int x, int y, bool acceptShaded) {
    if (!grid_) return nullptr;
    int c0, r0;
    pixel2tileIndex(x, y, &c0, &r0);
    c0 = std::max(c0, 0);
    r0 = std::max(r0, 0);
    const int32_t own = cell(c0, r0);
    const bool ownOk = own == 0 || (acceptShaded && own == 2);
    // The pixel's own cell is never the answer, even when it is acceptable, so it is taken off the
    // count. A lone walkable cell therefore yields null for a pixel inside it.
    const long candidates = (acceptShaded ? walkableCells_ : freeCells_) - (ownOk ? 1 : 0);
    if (candidates <= 0) return nullptr;
    auto ok = [&](int c, int r) {
        if (c == c0 && r == r0) return false;
        const int32_t v = grid_[r * columns_ + c];
        return v == 0 || (acceptShaded && v == 2);
    };
    auto row = [&](int k) { return static_cast<int>(std::clamp<int64_t>(int64_t{r0} + k, 0, rows_ - 1)); };
    // Rows r0 + from .. r0 + to of the column, ascending, each distinct row once.
    auto scan = [&](int c, int from, int to, int* found) {
        int last = -1;
        for (int k = from; k <= to; ++k) {
            const int r = row(k);
            if (r == last) continue;
            last = r;
            if (ok(c, r)) {
                *found = r;
                return true;
            }
        }
        return false;
    };
    const int limit = std::max(columns_, rows_);
    // Ring i holds the cells whose larger offset is i, and limit - 1 is the largest offset within
    // the grid. Within a ring the leftmost column is tried first, from top to bottom, so a left
    // neighbour wins over a right one.
    for (int i = 1; i < limit; ++i) {
        int previous = -1;
        for (int j = -i; j <= i; ++j) {
            const int c = static_cast<int>(std::clamp<int64_t>(int64_t{c0} + j, 0, columns_ - 1));
            const bool edge = j == -i || j == i;
            int r = -1;
            if (c == previous) {
                // The clamp folded this offset onto the column just tested: only the right
                // edge adds the rows between the ring's top and bottom.
                if (j == i && i > 1 && scan(c, -i + 1, i - 1, &r)) return newNode(c, r);
                continue;
            }
            previous = c;
            if (edge ? scan(c, -i, i, &r) : (scan(c, -i, -i, &r) || scan(c, i, i, &r))) return newNode(c, r);
        }
    }
    return nullptr;
}

PathPointSt* VelmoraMap::getNearestReachablePoint(int x, int y) { return nearest(x, y, false); }

PathPointSt* VelmoraMap::getNearestPoint(int x, int y) { return nearest(x, y, true); }

uint16_t VelmoraMap::neighbourMask(int c, int r) {
    uint16_t& entry = neighbours_[r * columns_ + c];
    // Bit 9 tells a computed entry that sees nothing from one not yet computed. Entries outlast a
    // search, since they depend only on the cells.
    if (entry & 0x200) return entry;
    uint16_t bits = 0x200;
    int cx, cy;
    tileIndex2pixel(c, r, &cx, &cy);
    for (int i = 0; i < 9; ++i) {
        const int ddc = i / 3 - 1, ddr = i % 3 - 1;
        if (ddc == 0 && ddr == 0) continue;
        int nx, ny;
        tileIndex2pixel(c + ddc, r + ddr, &nx, &ny);
        // Centres left of or above the grid are negative and see nothing. Those beyond the right
        // or bottom edge fold onto the last tile, so their bits mean nothing; the search clamps
        // its offsets before reading a bit and does not ask for them.
        if (isCanThroughEx(false, cx, cy, nx, ny)) bits |= uint16_t(1u << i);
    }
    entry = bits;
    return entry;
}

PathPointSt* VelmoraMap::getSmallestUnknowWholeDistancePoint(bool canFly, PathPointSt* current, PathPointSt* goal) {
    if (!grid_ || !current || !goal) return nullptr;
    const int cc = current->column, cr = current->row;
    const bool inGrid = cc >= 0 && cr >= 0 && cc < columns_ && cr < rows_;
    // Which neighbours the current cell's centre sees, bit (dc + 1) * 3 + (dr + 1).
    const uint16_t sees = canFly ? 0x1FF : inGrid ? neighbourMask(cc, cr) : 0;
    int best = 65535;
    int bestC = 0, bestR = 0;
    bool found = false;
    for (int i = -1; i <= 1; ++i) {
        const int c = std::clamp(cc + i, 0, columns_ - 1);
        for (int j = -1; j <= 1; ++j) {
            const int r = std::clamp(cr + j, 0, rows_ - 1);
            if (c == cc && r == cr) continue;
            if (visited(c, r)) continue;
            if (inGrid || canFly) {
                if (!(sees & (1u << ((c - cc + 1) * 3 + (r - cr + 1))))) continue;
            } else {
                int x0, y0, x1, y1;
                tileIndex2pixel(cc, cr, &x0, &y0);
                tileIndex2pixel(c, r, &x1, &y1);
                if (!isCanThrough(false, x0, y0, x1, y1)) continue;
            }
            if (c == goal->column && r == goal->row) return newNode(c, r);
            const int64_t dc = int64_t{c} - goal->column, dr = int64_t{r} - goal->row;
            // Step cost plus the truncated straight distance to the goal. From (5, 5) to goal (8,
            // 5), cell (6, 4) scores 2 + 2 = 4 and (6, 5) scores 1 + 2 = 3, so the straight step
            // wins. On a tie the first one scanned stays.
            const int score =
                std::abs(i) + std::abs(j) + static_cast<int>(std::sqrt(static_cast<double>(dc * dc + dr * dr)));
            if (score < best) {
                best = score;
                bestC = c;
                bestR = r;
                found = true;
            }
        }
    }
    return found ? newNode(bestC, bestR) : nullptr;
}

// Walks greedily to the best unvisited neighbour and steps back along parent at a dead end. On
// success the parent links lead from goal to root, which is why findPath passes the target as
// root.
bool VelmoraMap::deepFirst(bool canFly, PathPointSt* root, PathPointSt* goal) {
    if (!root || !goal) return false;
    root->parent = nullptr;
    addNode(root);
    const int64_t manhattan = std::llabs(int64_t{root->column} - goal->column) + std::llabs(int64_t{root->row} - goal->row);
    // Steps back use up the budget too. A distance of 3 allows 600 steps, and from 20 on the cap
    // of 4000 holds; root and goal in the same cell allow none and give false.
    const int64_t budget = std::min<int64_t>(200 * manhattan, kMaxSearchSteps);
    PathPointSt* current = root;
    for (int64_t step = 0; step < budget; ++step) {
        PathPointSt* next = getSmallestUnknowWholeDistancePoint(canFly, current, goal);
        if (next && next->column == goal->column && next->row == goal->row) {
            // The caller's own goal node is linked rather than the equal one just made, so the
            // caller can follow parent from it.
            goal->parent = current;
            addNode(goal);
            return true;
        }
        if (next) {
            addNode(next);
            next->parent = current;
            current = next;
        } else {
            current = current->parent;
            if (!current) return false;
        }
    }
    return false;
}

void VelmoraMap::getPathResult(bool canFly, int x0, int y0, int x1, int y1, PathPointSt* start, int* count,
                               velmoraPointSt** points, bool withStart) {
    *count = 0;
    *points = nullptr;
    if (!start) return;
    auto centre = [this](const PathPointSt* n, int* x, int* y) { tileIndex2pixel(n->column, n->row, x, y); };
    int cx, cy, ax, ay;
    PathPointSt* first = start;
    // There is no break, so the node furthest along the chain that sees the starting point wins
    // and the detour before it is dropped.
    for (PathPointSt* n = start->parent; n; n = n->parent) {
        centre(n, &cx, &cy);
        if (isCanThrough(canFly, cx, cy, x0, y0)) first = n;
    }
    PathPointSt* last = nullptr;
    for (PathPointSt* n = first; n; n = n->parent) {
        centre(n, &cx, &cy);
        // The first node that sees the target ends the chain. If none does, last stays null and
        // the chain is kept to its end.
        if (isCanThrough(canFly, cx, cy, x1, y1)) {
            last = n;
            n->parent = nullptr;
            break;
        }
    }
    if (first != last && first->parent != last) {
        PathPointSt* anchor = first;
        PathPointSt* previous = nullptr;
        // The anchor's link is stretched to the furthest node before sight first fails; then the
        // node before the failure becomes the anchor, its own link still intact. For A B C D E,
        // where A sees C but not D and C sees E, the result is A C E. This rewrites the parent
        // links of the search.
        for (PathPointSt* n = first->parent; n; n = n->parent) {
            if (!anchor) break;
            centre(n, &cx, &cy);
            centre(anchor, &ax, &ay);
            if (isCanThrough(canFly, cx, cy, ax, ay)) anchor->parent = n;
            else anchor = previous;
            if (n == last) break;
            previous = n;
        }
    }
    int nodes = 0;
    for (PathPointSt* n = first; n; n = n->parent) {
        ++nodes;
        if (n == last) break;
    }
    const int total = 1 + (withStart ? 1 : 0) + nodes;
    auto* out = static_cast<velmoraPointSt*>(VELMORA_MALLOC(total * static_cast<int>(sizeof(velmoraPointSt))));
    if (!out) return;
    int k = 0;
    if (withStart) out[k++] = velmoraPointSt{x0, y0};
    for (PathPointSt* n = first; n; n = n->parent) {
        centre(n, &out[k].x, &out[k].y);
        ++k;
        if (n == last) break;
    }
    out[k++] = velmoraPointSt{x1, y1};
    *count = k;
    *points = out;
}

void VelmoraMap::findPath(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points,
                          bool withStart) {
    int dummyCount = 0;
    velmoraPointSt* dummyPoints = nullptr;
    if (!count) count = &dummyCount;
    if (!points) points = &dummyPoints;
    if (pathFunction_) return pathFunction_(canFly, x0, y0, x1, y1, count, points, withStart);
    *count = 0;
    *points = nullptr;
    if (!grid_) return;
    // With canFly this is true at once, so a flyer gets the straight line wherever a grid is
    // loaded.
    if (isCanThrough(canFly, x0, y0, x1, y1)) {
        const int n = withStart ? 2 : 1;
        auto* out = static_cast<velmoraPointSt*>(VELMORA_MALLOC(n * static_cast<int>(sizeof(velmoraPointSt))));
        if (!out) return;
        int k = 0;
        if (withStart) out[k++] = velmoraPointSt{x0, y0};
        out[k] = velmoraPointSt{x1, y1};
        *count = n;
        *points = out;
    } else {
        // This must precede the nearest-cell calls, whose nodes come from the pool it recycles.
        initFindPath();
        PathPointSt* startNode = getNearestReachablePoint(x0, y0);
        PathPointSt* targetNode = nullptr;
        // Only a cell of value 1 moves the target, to the centre of the nearest cell of value 0 or
        // 2. Otherwise the path still ends at the requested pixel and the search aims at a
        // walkable cell near it.
        if (isBlock(canFly, x1, y1)) {
            targetNode = getNearestPoint(x1, y1);
            if (targetNode) tileIndex2pixel(targetNode->column, targetNode->row, &x1, &y1);
        } else {
            targetNode = getNearestReachablePoint(x1, y1);
        }
        if (startNode && targetNode && deepFirst(canFly, targetNode, startNode))
            getPathResult(canFly, x0, y0, x1, y1, startNode, count, points, withStart);
    }
    if (points == &dummyPoints) VELMORA_FREE(dummyPoints);
}

// ---- what the enter-game message gives -------------------------------------------------------

void VelmoraMap::setName(char* name) {
    if (name != name_) VELMORA_FREE(name_);
    name_ = name;
}

void VelmoraMap::setHints(int count, VelmoraMapHint* hints) {
    // Passing the array already held keeps it and only updates the count. The count must match the
    // array, because freeHints releases the text of each counted entry.
    if (hints != hints_) freeHints();
    hints_ = hints;
    hintCount_ = hints ? count : 0;
}

// To hand a name or hints to another map, call this on the old owner before it frees them, or both
// maps would release the same memory.
void VelmoraMap::disown(const char* name, const VelmoraMapHint* hints) {
    if (name && name == name_) name_ = nullptr;
    if (hints && hints == hints_) {
        hints_ = nullptr;
        hintCount_ = 0;
    }
}

void VelmoraMap::freeHints() {
    // The texts go first, as their pointers live in the array freed next.
    for (int i = 0; i < hintCount_ && hints_; ++i) VELMORA_FREE(hints_[i].text);
    VELMORA_FREE(hints_);
    hints_ = nullptr;
    hintCount_ = 0;
}
