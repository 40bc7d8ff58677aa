// The map's path search beside a plain A* over the same grids and queries, in one run.
//
// Grids of 200 x 150 cells of 16 pixels, built here from fixed seeds: "open" (5 % of the
// cells blocked), "maze" (a perfect maze of one-cell corridors, 201 x 151), "nopath" (a wall
// between every start and goal) and "scattered" (25 % blocked, reported only). Each
// iteration answers 64 fixed queries whose end points do not see each other. Counters:
// found (queries answered) and length (Euclidean length of the answers, over the queries
// both searches answer).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "Model/VelmoraMap.h"
#include "Util/velmora_mem.h"

namespace {

// Pixel / kTile gives a cell and cell * kTile + kTile / 2 its centre: cell 3 covers pixels 48 to
// 63, with its centre at 56.
constexpr int kTile = 16;
constexpr int kQueries = 64;

struct Grid {
    int cols = 0, rows = 0;
    std::vector<int> cells;  // row-major
    int at(int c, int r) const { return cells[static_cast<size_t>(r * cols + c)]; }
    // The bounds tests come first, so at() is not indexed outside the grid. A cell outside counts
    // as blocked, which lets the A* probe neighbours at the border without checks of its own.
    bool free(int c, int r) const { return c >= 0 && r >= 0 && c < cols && r < rows && at(c, r) != 1; }
};

// The standard fixes the output of std::mt19937 for a given seed, so a seed gives the same grid on
// every run. percent is a chance per cell, not an exact share.
Grid randomGrid(int cols, int rows, int percent, unsigned seed) {
    Grid g{cols, rows, std::vector<int>(static_cast<size_t>(cols * rows), 0)};
    std::mt19937 rng(seed);
    for (int& v : g.cells) v = static_cast<int>(rng() % 100) < percent ? 1 : 0;
    return g;
}

// Carves by depth-first search with an explicit stack, from a grid that starts fully blocked. Room
// (x, y) lies at cell (1 + 2x, 1 + 2y) with a wall cell between neighbours, so cols and rows must
// be odd to keep a closed border: 201 x 151 gives 100 x 75 rooms. Each room is entered once, which
// leaves exactly one route between two rooms.
Grid mazeGrid(int cols, int rows, unsigned seed) {
    Grid g{cols, rows, std::vector<int>(static_cast<size_t>(cols * rows), 1)};
    std::mt19937 rng(seed);
    const int w = (cols - 1) / 2, h = (rows - 1) / 2;
    std::vector<char> seen(static_cast<size_t>(w * h), 0);
    std::vector<std::pair<int, int>> stack{{0, 0}};
    seen[0] = 1;
    g.cells[static_cast<size_t>(1 * cols + 1)] = 0;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        std::vector<std::pair<int, int>> next;
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            if (x + dx >= 0 && y + dy >= 0 && x + dx < w && y + dy < h && !seen[static_cast<size_t>((y + dy) * w + x + dx)])
                next.emplace_back(dx, dy);
        // At a dead end, popping goes back to the previous room, which may still have unseen
        // neighbours. The stack empties only after every room has been carved.
        if (next.empty()) {
            stack.pop_back();
            continue;
        }
        auto [dx, dy] = next[rng() % next.size()];
        seen[static_cast<size_t>((y + dy) * w + x + dx)] = 1;
        // Opens the wall between the two rooms, then the new room. From room (2, 3), cell (5, 7),
        // a step of dx = 1 opens (6, 7) and (7, 7).
        g.cells[static_cast<size_t>((1 + 2 * y + dy) * cols + 1 + 2 * x + dx)] = 0;
        g.cells[static_cast<size_t>((1 + 2 * (y + dy)) * cols + 1 + 2 * (x + dx))] = 0;
        stack.emplace_back(x + dx, y + dy);
    }
    return g;
}

Grid wallGrid(int cols, int rows, unsigned seed) {
    Grid g = randomGrid(cols, rows, 5, seed);
    // The blocked column has no gap, and the A* refuses to cut corners, so its two sides are not
    // connected.
    for (int r = 0; r < rows; ++r) g.cells[static_cast<size_t>(r * cols + cols / 2)] = 1;
    return g;
}

struct Query {
    int x0, y0, x1, y1;
};

struct Fixture {
    Grid grid;
    VelmoraMap* map = nullptr;
    std::vector<Query> queries;
};

double length(const std::vector<velmoraPointSt>& p) {
    double s = 0;
    // Starts at the second point, so an empty answer or a single point has length 0.
    for (size_t i = 1; i < p.size(); ++i) s += std::hypot(double(p[i].x - p[i - 1].x), double(p[i].y - p[i - 1].y));
    return s;
}

// ---- the plain A*: 8 neighbours, a diagonal only between two free side cells, a binary
// heap, the octile heuristic, expansions capped at the grid search's budget.
std::vector<velmoraPointSt> plainAStar(const Grid& g, const Query& q) {
    const int c0 = q.x0 / kTile, r0 = q.y0 / kTile, c1 = q.x1 / kTile, r1 = q.y1 / kTile;
    if (!g.free(c0, r0) || !g.free(c1, r1)) return {};
    // The budget grows with the distance: 10 cells across and 5 down allow 3000 expansions, unless
    // kMaxSearchSteps is lower. Running out of it counts as no path.
    const int budget = std::min(200 * (std::abs(c0 - c1) + std::abs(r0 - r1)), VelmoraMap::kMaxSearchSteps);
    const size_t n = static_cast<size_t>(g.cols * g.rows);
    // The buffers keep their capacity between calls, so repeated queries on a grid of the same
    // size refill them without allocating. The assign calls are needed to wipe the previous
    // query's state.
    static thread_local std::vector<float> cost;
    static thread_local std::vector<int> from;
    static thread_local std::vector<char> closed;
    cost.assign(n, 1e30f);
    from.assign(n, -1);
    closed.assign(n, 0);
    auto h = [&](int c, int r) {
        const float dx = float(std::abs(c - c1)), dy = float(std::abs(r - r1));
        // For dx = 5 and dy = 3 this is 8 - 0.586 * 3 = 6.24: three diagonal steps and two
        // straight ones. It does not exceed the true cost apart from float rounding, so a closed
        // cell need not be reopened.
        return (dx + dy) + (1.41421356f - 2) * std::min(dx, dy);
    };
    using Item = std::pair<float, int>;
    // std::greater turns the queue into a min-heap on cost plus heuristic; equal sums are ordered
    // by cell index.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    const int start = r0 * g.cols + c0, goal = r1 * g.cols + c1;
    cost[static_cast<size_t>(start)] = 0;
    open.emplace(h(c0, r0), start);
    int expansions = 0;
    bool found = false;
    while (!open.empty() && expansions < budget) {
        const int cur = open.top().second;
        open.pop();
        // A cell is pushed again when a cheaper way to it turns up, and its older entries stay in
        // the heap. They are skipped here, before the count, so they use up no budget.
        if (closed[static_cast<size_t>(cur)]) continue;
        closed[static_cast<size_t>(cur)] = 1;
        ++expansions;
        if (cur == goal) {
            found = true;
            break;
        }
        const int c = cur % g.cols, r = cur / g.cols;
        for (int dc = -1; dc <= 1; ++dc)
            for (int dr = -1; dr <= 1; ++dr) {
                if (!dc && !dr) continue;
                const int nc = c + dc, nr = r + dr;
                if (!g.free(nc, nr)) continue;
                // Both side cells must be free, so a path cannot squeeze between two blocked cells
                // that touch at a corner.
                if (dc && dr && (!g.free(c + dc, r) || !g.free(c, r + dr))) continue;
                const int ni = nr * g.cols + nc;
                const float nd = cost[static_cast<size_t>(cur)] + (dc && dr ? 1.41421356f : 1.0f);
                if (nd < cost[static_cast<size_t>(ni)]) {
                    cost[static_cast<size_t>(ni)] = nd;
                    from[static_cast<size_t>(ni)] = cur;
                    open.emplace(nd + h(nc, nr), ni);
                }
            }
    }
    if (!found) return {};
    // Built from the goal backwards and reversed at the end. The exact query points stand in for
    // the centres of the first and last cells; cells between give their centres, so index 405 in
    // 200 columns is cell (5, 2), pixel (88, 40).
    std::vector<velmoraPointSt> path{{q.x1, q.y1}};
    for (int i = from[static_cast<size_t>(goal)]; i != -1 && i != start; i = from[static_cast<size_t>(i)])
        path.push_back({(i % g.cols) * kTile + kTile / 2, (i / g.cols) * kTile + kTile / 2});
    path.push_back({q.x0, q.y0});
    std::reverse(path.begin(), path.end());
    return path;
}

// findPath hands back an array that the caller must release with VELMORA_FREE, so the points are
// copied out first. A count of 0 gives an empty vector, which report() reads as unanswered.
std::vector<velmoraPointSt> gridSearch(VelmoraMap* map, const Query& q) {
    int count = 0;
    velmoraPointSt* pts = nullptr;
    map->findPath(false, q.x0, q.y0, q.x1, q.y1, &count, &pts, true);
    std::vector<velmoraPointSt> out(pts, pts + count);
    VELMORA_FREE(pts);
    return out;
}

// Builds a grid, its map and its queries on first use and caches them by name, so both benchmarks
// share the same input. References into a std::map survive later insertions, so the returned one
// stays valid.
Fixture& fixture(const std::string& name) {
    static std::map<std::string, Fixture> all;
    auto it = all.find(name);
    if (it != all.end()) return it->second;
    Fixture& f = all[name];
    if (name == "open") f.grid = randomGrid(200, 150, 5, 1);
    else if (name == "maze") f.grid = mazeGrid(201, 151, 2);
    else if (name == "nopath") f.grid = wallGrid(200, 150, 3);
    else f.grid = randomGrid(200, 150, 25, 4);
    // The header holds the size in pixels, the cell size, then columns and rows: "open" begins
    // 3200,2400,16,16,200,150. The cells follow row by row, so the map and the A* see the same
    // grid.
    std::string text = std::to_string(f.grid.cols * kTile) + "," + std::to_string(f.grid.rows * kTile) + "," +
                       std::to_string(kTile) + "," + std::to_string(kTile) + "," + std::to_string(f.grid.cols) + "," +
                       std::to_string(f.grid.rows);
    for (int v : f.grid.cells) text += "," + std::to_string(v);
    f.map = new VelmoraMap;  // kept for the whole run
    f.map->retain();
    f.map->init();
    f.map->loadGrid(text.data(), text.size(), name.c_str());
    std::mt19937 rng(99);
    const int half = f.grid.cols / 2;
    while (f.queries.size() < kQueries) {
        int c0 = static_cast<int>(rng() % f.grid.cols), r0 = static_cast<int>(rng() % f.grid.rows);
        int c1 = static_cast<int>(rng() % f.grid.cols), r1 = static_cast<int>(rng() % f.grid.rows);
        // With 200 columns the wall is column 100: c0 falls in 0 to 98 and c1 in 101 to 198, so
        // each query has to cross it.
        if (name == "nopath") {
            c0 = static_cast<int>(rng() % (half - 1));
            c1 = half + 1 + static_cast<int>(rng() % (half - 2));
        }
        if (f.grid.at(c0, r0) != 0 || f.grid.at(c1, r1) != 0) continue;
        // The offsets are below kTile, so each point stays inside its chosen cell but off the
        // centre.
        Query q{c0 * kTile + 5, r0 * kTile + 9, c1 * kTile + 11, r1 * kTile + 3};
        // This asks the map itself, so the grid must be loaded before queries are drawn. Rejected
        // pairs are redrawn until kQueries are kept.
        if (f.map->isCanThrough(false, q.x0, q.y0, q.x1, q.y1)) continue;
        f.queries.push_back(q);
    }
    return f;
}

// Both searches' answers, once per grid, for the counters over the queries both answer.
struct Answers {
    // Index i stands for the same query in both lists; report() relies on this to pair the
    // answers.
    std::vector<std::vector<velmoraPointSt>> grid, astar;
};
const Answers& answers(const std::string& name) {
    static std::map<std::string, Answers> all;
    auto it = all.find(name);
    if (it != all.end()) return it->second;
    Fixture& f = fixture(name);
    Answers& a = all[name];
    for (const Query& q : f.queries) {
        a.grid.push_back(gridSearch(f.map, q));
        a.astar.push_back(plainAStar(f.grid, q));
    }
    return a;
}

// Found counts the chosen search's own answers, while length skips a query that either search left
// empty. Otherwise a search that gives up on long routes would seem to find shorter ones.
void report(benchmark::State& state, const std::string& name, bool mine) {
    const Answers& a = answers(name);
    double len = 0;
    int found = 0;
    for (size_t i = 0; i < a.grid.size(); ++i) {
        const auto& own = mine ? a.grid[i] : a.astar[i];
        found += !own.empty();
        if (!a.grid[i].empty() && !a.astar[i].empty()) len += length(own);
    }
    state.counters["found"] = found;
    state.counters["length"] = len;
}

void BM_FindPath(benchmark::State& state, const std::string& name) {
    // Fetched before the timed loop, so building the grid and drawing the queries are not
    // measured.
    Fixture& f = fixture(name);
    for (auto _ : state)
        for (const Query& q : f.queries) {
            int count = 0;
            velmoraPointSt* pts = nullptr;
            f.map->findPath(false, q.x0, q.y0, q.x1, q.y1, &count, &pts, true);
            benchmark::DoNotOptimize(count);
            // Releasing the answer is part of the measured time, as the A* also pays for freeing
            // its vector.
            VELMORA_FREE(pts);
        }
    report(state, name, true);
}

void BM_PlainAStar(benchmark::State& state, const std::string& name) {
    Fixture& f = fixture(name);
    for (auto _ : state)
        for (const Query& q : f.queries) benchmark::DoNotOptimize(plainAStar(f.grid, q));
    report(state, name, false);
}

} // namespace

// The first name labels the variant; the string picks the grid in fixture().
BENCHMARK_CAPTURE(BM_FindPath, open, std::string("open"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainAStar, open, std::string("open"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindPath, maze, std::string("maze"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainAStar, maze, std::string("maze"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindPath, nopath, std::string("nopath"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainAStar, nopath, std::string("nopath"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FindPath, scattered, std::string("scattered"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainAStar, scattered, std::string("scattered"))->Unit(benchmark::kMillisecond);
