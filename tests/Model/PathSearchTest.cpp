// Line of sight and the walking path search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "GridText.h"
#include "Model/VelmoraMap.h"
#include "Util/velmora_mem.h"

using gridtest::mapOf;

namespace {
using Path = std::vector<std::pair<int, int>>;

// Runs a walking search and copies its points. The array belongs to the caller and is released
// with VELMORA_FREE; an empty answer must come with a null array.
Path pathOf(VelmoraMap& map, int x0, int y0, int x1, int y1, bool withStart) {
    int count = -1;
    velmoraPointSt* points = nullptr;
    map.findPath(false, x0, y0, x1, y1, &count, &points, withStart);
    Path p;
    for (int i = 0; i < count; ++i) p.emplace_back(points[i].x, points[i].y);
    if (count == 0) {
        EXPECT_EQ(points, nullptr);
    }
    VELMORA_FREE(points);
    return p;
}

// The search as its description reads, kept deliberately plain: a node list scanned for
// every visited test and a line of sight that tests every tile of the box.
class ReferenceSearch {
public:
    // Takes the cells as the map stores them, already flipped, so nothing is mirrored here. The
    // pixel sizes are accepted but play no part in the search.
    ReferenceSearch(int pw, int ph, int tw, int th, int cols, int rows, std::vector<int> grid)
        : tw_(tw), th_(th), cols_(cols), rows_(rows), grid_(std::move(grid)) {
        (void)pw;
        (void)ph;
    }

    // A clear line answers at once with the end point, after the start if asked for. Otherwise
    // both ends move to a nearby free cell, and the walk runs backwards, from target to start.
    // Parent links then lead from start to target, so result() can follow them without reversing
    // anything.
    Path findPath(int x0, int y0, int x1, int y1, bool withStart) {
        nodes_.clear();
        Path out;
        if (sight(x0, y0, x1, y1)) {
            if (withStart) out.emplace_back(x0, y0);
            out.emplace_back(x1, y1);
            return out;
        }
        Node* start;
        Node* target;
        // A target on a 1 may settle on a shaded cell, and the path then ends at that cell's
        // centre. With another value, 5 included, only a cell of value 0 will do and the path
        // still ends at the pixel asked for.
        if (value(tileOf(x1, y1)) == 1) {
            start = nearest(x0, y0, false);
            target = nearest(x1, y1, true);
            if (target) {
                x1 = target->c * tw_ + tw_ / 2;
                y1 = target->r * th_ + th_ / 2;
            }
        } else {
            start = nearest(x0, y0, false);
            target = nearest(x1, y1, false);
        }
        if (!start || !target) return out;
        list_.clear();
        if (!deepFirst(target, start)) return out;
        return result(x0, y0, x1, y1, start, withStart);
    }

private:
    // Nodes are owned by nodes_ through unique_ptr, so their addresses hold while the vector
    // grows. They live until the next findPath() clears it; list_ and the parent links only point
    // at them.
    struct Node {
        Node* parent = nullptr;
        int c = 0, r = 0;
    };
    // Clamps at the right and bottom edges only. A negative index can come out, and value() reads
    // it as an obstacle.
    std::pair<int, int> tileOf(int x, int y) const {
        return {std::min(x / tw_, cols_ - 1), std::min(y / th_, rows_ - 1)};
    }
    int value(std::pair<int, int> t) const {
        auto [c, r] = t;
        if (c < 0 || r < 0 || c >= cols_ || r >= rows_) return 1;
        return grid_[r * cols_ + c];
    }
    // Checks the tiles of the box spanned by both ends. A tile other than 0 or 2 blocks if the
    // line crosses or merely touches it.
    bool sight(int x0, int y0, int x1, int y1) const {
        auto [c0, r0] = tileOf(x0, y0);
        auto [c1, r1] = tileOf(x1, y1);
        for (int r = std::min(r0, r1); r <= std::max(r0, r1); ++r)
            for (int c = std::min(c0, c1); c <= std::max(c0, c1); ++c) {
                // The start's own tile is left out but the target's is not, so swapping the ends
                // can change the answer.
                if (c == c0 && r == r0) continue;
                int v = value({c, r});
                if (v == 0 || v == 2) continue;
                // The sign of each product tells on which side of the line a corner lies; the tile
                // is clear only if all four agree and none is 0. For the tile from 10 to 20 both
                // ways, the line (0,19)-(19,0) gives its corner (10,10) the value 19, so it
                // passes. The line (0,20)-(20,0) gives 0 there, a touch, and is blocked.
                long long side[4];
                long long xs[2] = {1LL * c * tw_, 1LL * (c + 1) * tw_}, ys[2] = {1LL * r * th_, 1LL * (r + 1) * th_};
                int k = 0;
                for (long long cx : xs)
                    for (long long cy : ys) side[k++] = 1LL * (x1 - x0) * (cy - y0) - 1LL * (y1 - y0) * (cx - x0);
                bool above = side[0] > 0 && side[1] > 0 && side[2] > 0 && side[3] > 0;
                bool below = side[0] < 0 && side[1] < 0 && side[2] < 0 && side[3] < 0;
                if (!above && !below) return false;
            }
        return true;
    }
    Node* make(int c, int r) {
        nodes_.push_back(std::make_unique<Node>());
        nodes_.back()->c = c;
        nodes_.back()->r = r;
        return nodes_.back().get();
    }
    // Looks through growing squares around the cell, column by column from the left and top to
    // bottom. The cell itself is skipped even if it is free. Offsets beyond the edge are clamped
    // back onto edge cells, which at worst are tested twice. Null means that nothing suitable was
    // found.
    Node* nearest(int x, int y, bool shaded) {
        auto [c0, r0] = tileOf(x, y);
        for (int i = 1; i < std::max(cols_, rows_); ++i)
            for (int j = -i; j <= i; ++j)
                for (int k = -i; k <= i; ++k) {
                    int c = std::clamp(c0 + j, 0, cols_ - 1), r = std::clamp(r0 + k, 0, rows_ - 1);
                    if (c == c0 && r == r0) continue;
                    int v = value({c, r});
                    if (v == 0 || (shaded && v == 2)) return make(c, r);
                }
        return nullptr;
    }
    // Cells stay in the list after the walk has backed out of them, so they are not entered again
    // and the walk cannot circle.
    Node* inList(int c, int r) {
        for (Node* n : list_)
            if (n->c == c && n->r == r) return n;
        return nullptr;
    }
    // Picks the unvisited neighbour with the lowest score, or the goal at once if it is in reach.
    // Null means a dead end.
    Node* next(Node* cur, Node* goal) {
        int best = 65535, bc = 0, br = 0;
        bool any = false;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                int c = std::clamp(cur->c + i, 0, cols_ - 1), r = std::clamp(cur->r + j, 0, rows_ - 1);
                if ((c == cur->c && r == cur->r) || inList(c, r)) continue;
                // For a diagonal step this also tests the two tiles beside it. With 10-pixel tiles
                // the line from (5,5) to (15,15) runs through (10,10), a corner of both, so one
                // obstacle there forbids the step.
                if (!sight(cur->c * tw_ + tw_ / 2, cur->r * th_ + th_ / 2, c * tw_ + tw_ / 2, r * th_ + th_ / 2))
                    continue;
                if (c == goal->c && r == goal->r) return make(c, r);
                // The cost is 1 for a straight step and 2 for a diagonal one, plus the distance to
                // the goal cut to a whole number. The cut makes ties common, and the comparison
                // below lets the first one found win, so the loop order is part of the result.
                int score = std::abs(i) + std::abs(j) +
                            static_cast<int>(std::sqrt(double((c - goal->c) * (c - goal->c) + (r - goal->r) * (r - goal->r))));
                if (score < best) {
                    best = score;
                    bc = c;
                    br = r;
                    any = true;
                }
            }
        return any ? make(bc, br) : nullptr;
    }
    // Walks on greedily from root and goes back to the parent at a dead end. It finds a way, not
    // necessarily the shortest.
    bool deepFirst(Node* root, Node* goal) {
        root->parent = nullptr;
        list_.push_back(root);
        // Steps back use up the budget too. It is 200 per cell of column and row distance, at most
        // 4000: ends two cells apart get 400, and ends on the same cell get 0 and fail at once.
        int budget = std::min(200 * (std::abs(root->c - goal->c) + std::abs(root->r - goal->r)), 4000);
        Node* cur = root;
        for (int s = 0; s < budget; ++s) {
            Node* n = next(cur, goal);
            if (n && n->c == goal->c && n->r == goal->r) {
                // The caller's goal node is linked, not the copy made by next(), because result()
                // starts from that very node.
                goal->parent = cur;
                list_.push_back(goal);
                return true;
            }
            if (n) {
                list_.push_back(n);
                n->parent = cur;
                cur = n;
            } else {
                // The root has no parent, so backing out of it means that all reachable cells were
                // tried.
                cur = cur->parent;
                if (!cur) return false;
            }
        }
        return false;
    }
    int cx(Node* n) const { return n->c * tw_ + tw_ / 2; }
    int cy(Node* n) const { return n->r * th_ + th_ / 2; }
    // Shortens the chain in three passes: skip ahead at the start, cut off the tail at the end,
    // then drop nodes in between that are not needed.
    Path result(int x0, int y0, int x1, int y1, Node* start, bool withStart) {
        Node* first = start;
        // There is no break here: the node furthest along that still sees the start pixel wins,
        // even if nodes before it do not see it.
        for (Node* n = start->parent; n; n = n->parent)
            if (sight(cx(n), cy(n), x0, y0)) first = n;
        Node* last = nullptr;
        // Here the first node that sees the end pixel wins, and its parent is cleared so that the
        // chain ends there.
        for (Node* n = first; n; n = n->parent)
            if (sight(cx(n), cy(n), x1, y1)) {
                last = n;
                n->parent = nullptr;
                break;
            }
        if (first != last && first->parent != last) {
            Node* anchor = first;
            Node* prev = nullptr;
            // Links anchor to the furthest node that sees it without a gap, then goes on from the
            // node before the failure. That node still has its original link to n, so the chain
            // stays whole. The first test cannot fail, as next() chose each node by the same sight
            // from its parent, and so prev is set by the time it is needed.
            for (Node* n = first->parent; n; n = n->parent) {
                if (!anchor) break;
                if (sight(cx(n), cy(n), cx(anchor), cy(anchor))) anchor->parent = n;
                else anchor = prev;
                if (n == last) break;
                prev = n;
            }
        }
        Path out;
        if (withStart) out.emplace_back(x0, y0);
        for (Node* n = first; n; n = n->parent) {
            out.emplace_back(cx(n), cy(n));
            if (n == last) break;
        }
        out.emplace_back(x1, y1);
        return out;
    }

    int tw_, th_, cols_, rows_;
    std::vector<int> grid_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<Node*> list_;
};

// Paths are compared as text, so that expected values can be written as literals and a failure
// shows both routes.
std::string show(const Path& p) {
    std::string s;
    for (auto [x, y] : p) s += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    return s;
}
} // namespace

TEST(PathSearch, LineOfSightFollowsTheTilesTheLineTouches) {
    // 10-pixel tiles; "1" blocks, "2" is shaded but clear, "5" obstructs as well.
    eng::RefPtr<VelmoraMap> map = mapOf(10, 10, {
                                                    "00000",
                                                    "01020",
                                                    "00050",
                                                    "00000",
                                                });
    // The line from (0,40) to (40,0) meets the blocked tile at its far corner (20,20) only, and
    // that touch is enough to block.
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        bool clear;
    } cases[] = {
        {"open row", 5, 5, 45, 5, true},
        {"through a blocked tile", 5, 15, 35, 15, false},
        {"the start's own blocked tile is skipped", 15, 15, 5, 35, true},
        {"the target's blocked tile is tested", 5, 35, 15, 15, false},
        {"value 2 is clear", 35, 5, 35, 15, true},
        {"value 2 between free tiles is clear", 45, 15, 25, 15, true},
        {"value 5 blocks", 45, 25, 25, 25, false},
        {"line passing beside a blocked tile's corner", 0, 19, 19, 0, true},
        {"line through a blocked tile's corner", 0, 20, 20, 0, false},
        {"line through the far corner", 0, 40, 40, 0, false},
        {"line crossing a blocked tile", 0, 29, 29, 0, false},
        {"same point", 15, 15, 15, 15, true},
    };
    for (const Case& c : cases) {
        // Both sight functions must agree in each case, and flying ignores the grid altogether.
        EXPECT_EQ(map->isCanThrough(false, c.x0, c.y0, c.x1, c.y1), c.clear) << c.name;
        EXPECT_EQ(map->isCanThroughEx(false, c.x0, c.y0, c.x1, c.y1), c.clear) << c.name;
        EXPECT_TRUE(map->isCanThrough(true, c.x0, c.y0, c.x1, c.y1)) << c.name << " flying";
    }
    // Not symmetric: only the start's own tile is skipped.
    EXPECT_TRUE(map->isCanThrough(false, 15, 15, 5, 5));
    EXPECT_FALSE(map->isCanThrough(false, 5, 5, 15, 15));
}

TEST(PathSearch, StraightLinesAndUnreachableTargets) {
    eng::RefPtr<VelmoraMap> map = mapOf(10, 10, {
                                                    "0000000",
                                                    "0111110",
                                                    "0100010",
                                                    "0101010",
                                                    "0000000",
                                                });
    EXPECT_EQ(show(pathOf(*map, 5, 5, 65, 5, true)), "(5,5)(65,5)");
    EXPECT_EQ(show(pathOf(*map, 5, 5, 65, 5, false)), "(65,5)");
    // A target in a blocked cell ends at the centre of the first free or shaded cell of the
    // rings around it, never in the target's own cell.
    Path toWall = pathOf(*map, 5, 45, 35, 15, true);
    // The path is checked for length first, since front() and back() need an element. The target
    // is cell (3,1); its first ring begins at column 2, row 0, whose centre is (25,5).
    ASSERT_GE(toWall.size(), 2u);
    EXPECT_EQ(toWall.front(), std::make_pair(5, 45));
    EXPECT_EQ(toWall.back(), std::make_pair(25, 5)) << show(toWall);
    // The nearest free cells of start and target coincide: no path.
    eng::RefPtr<VelmoraMap> pocket = mapOf(10, 10, {"111", "101", "111"});
    // Both corners find the middle cell (1,1). The distance is 0, so the search has no steps to
    // spend.
    EXPECT_TRUE(pathOf(*pocket, 5, 5, 25, 25, true).empty());
    // A start inside an obstacle still sees out of it.
    EXPECT_EQ(show(pathOf(*map, 15, 15, 5, 15, false)), "(5,15)");
    // No free cell at all answers at once.
    eng::RefPtr<VelmoraMap> solid = mapOf(10, 10, {"111", "111", "121"});
    // The shaded cell would do for a blocked target, but a start accepts only a cell of value 0,
    // and there is none.
    EXPECT_TRUE(pathOf(*solid, 5, 5, 25, 5, true).empty());
}

TEST(PathSearch, HandDrawnGridsGiveTheirExactPaths) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int x0, y0, x1, y1;
        const char* path;
    } cases[] = {
        // A wall with one gap at its bottom end: the diagonal past the wall's foot touches
        // its corner, so the walk goes down, along the bottom row and up.
        {"wall with a gap",
         {
             "00100",
             "00100",
             "00000",
         },
         5, 5, 45, 5, "(5,5)(15,25)(35,25)(45,5)"},
        // A blocked target: the walk ends at the centre of the free cell the rings find,
        // which the last node of the search already stands on.
        {"target inside a block",
         {
             "0000",
             "0011",
             "0011",
         },
         5, 5, 35, 25, "(5,5)(15,5)(15,5)"},
    };
    // In the gap case the chain from start to target is (0,1) (1,2) (2,2) (3,2) (3,1) (3,0). The
    // furthest cell to see the start pixel is (1,2), and the first from there to see the end is
    // (3,2). The middle pass drops (2,2), as (3,2) sees (1,2) along the bottom row. That leaves
    // the centres (15,25) and (35,25).
    for (const Case& c : cases) {
        eng::RefPtr<VelmoraMap> map = mapOf(10, 10, c.rows);
        EXPECT_EQ(show(pathOf(*map, c.x0, c.y0, c.x1, c.y1, true)), c.path) << c.name;
    }
}

TEST(PathSearch, TheSearchGivesUpAfterTwoHundredStepsPerCellBetweenItsEnds) {
    // A wall along the middle row with its only gap in the last column. The walk from the
    // top left to the bottom left goes round the wall's end: its search cells are two apart
    // (a budget of 400 steps), and the way round takes two steps per column.
    struct Case {
        const char* name;
        int columns;
        bool found;
    } cases[] = {
        {"300 steps round the wall", 150, true},
        {"380 steps round the wall", 190, true},
        {"500 steps round the wall", 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cells below and above the ends are wall, so the search works between (1,0) and
        // (1,2). That distance of 2 gives the 400 steps: enough for 190 columns, too few for 250.
        eng::RefPtr<VelmoraMap> map =
            mapOf(10, 10, {std::string(c.columns, '0'), std::string(c.columns - 1, '1') + "0", std::string(c.columns, '0')});
        const Path p = pathOf(*map, 5, 5, 5, 25, false);
        ASSERT_EQ(!p.empty(), c.found) << show(p);
        if (!c.found) continue;
        // Along the top row to the gap's column, straight down through the gap, along the bottom row.
        const std::string gapX = std::to_string((c.columns - 1) * 10 + 5);
        // With 150 columns the gap is column 149, so gapX is 1495. The start point is missing
        // because the path was asked for without it.
        EXPECT_EQ(show(p), "(" + gapX + ",5)(" + gapX + ",25)(5,25)");
    }
}

TEST(PathSearch, TheSearchGivesTheArraysOfThePlainReading) {
    // The seed is fixed and the generator's sequence is set by the standard, so the grid and query
    // numbers in a failure message lead back to the same case on each run.
    std::mt19937 rng(20261227);
    int compared = 0, found = 0;
    for (int g = 0; g < 300; ++g) {
        // Tiles measure 4 to 16 pixels on each side, chosen separately, so odd sizes and tiles
        // that are not square come up as well.
        const int tw = 4 + static_cast<int>(rng() % 13), th = 4 + static_cast<int>(rng() % 13);
        const int cols = 3 + static_cast<int>(rng() % 22), rows = 3 + static_cast<int>(rng() % 18);
        const int density = static_cast<int>(rng() % 45);
        std::vector<std::string> pic(rows, std::string(cols, '0'));
        for (auto& row : pic)
            for (char& ch : row) {
                int roll = static_cast<int>(rng() % 100);
                // The roll is split into bands. With a density of 30, 0 to 29 give a 1, 30 to 34 a
                // 2, 35 to 37 a 5, and the rest is free.
                ch = roll < density ? '1' : roll < density + 5 ? '2' : roll < density + 8 ? '5' : '0';
            }
        const int flip = static_cast<int>(rng() % 4);
        eng::RefPtr<VelmoraMap> map = mapOf(tw, th, pic, flip);
        ASSERT_TRUE(map->hasGrid());
        // Read back from the map after loading, so that the reference searches the flipped grid
        // and not the picture.
        std::vector<int> stored(map->getGrid(), map->getGrid() + cols * rows);
        ReferenceSearch ref(cols * tw, rows * th, tw, th, cols, rows, stored);
        for (int q = 0; q < 4; ++q) {
            // The remainder keeps the points inside the map's pixels; ends outside it are not
            // tried here.
            int x0 = static_cast<int>(rng() % (cols * tw)), y0 = static_cast<int>(rng() % (rows * th));
            int x1 = static_cast<int>(rng() % (cols * tw)), y1 = static_cast<int>(rng() % (rows * th));
            bool withStart = rng() % 2;
            Path mine = pathOf(*map, x0, y0, x1, y1, withStart);
            Path theirs = ref.findPath(x0, y0, x1, y1, withStart);
            ASSERT_EQ(show(mine), show(theirs)) << "grid " << g << " query " << q << " (" << x0 << "," << y0
                                                << ")->(" << x1 << "," << y1 << ")";
            ++compared;
            found += !mine.empty();
            for (int k = 0; k < 3; ++k) {
                // The sight test has its own random end, which gives it three more lines for each
                // query.
                int a = static_cast<int>(rng() % (cols * tw)), b = static_cast<int>(rng() % (rows * th));
                ASSERT_EQ(map->isCanThrough(false, x0, y0, a, b), map->isCanThroughEx(false, x0, y0, a, b));
            }
        }
    }
    // 300 grids with 4 queries each; a lower number would mean that the loop had skipped some.
    EXPECT_EQ(compared, 1200);
    EXPECT_GT(found, 300) << "the random grids must exercise the search, not only empty answers";
}
