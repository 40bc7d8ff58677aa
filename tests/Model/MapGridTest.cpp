// The walking grid: reading "map/%d.bound", flips, cell values and the pixel-tile mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GridText.h"
#include "Model/VelmoraMap.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"

using gridtest::mapOf;

namespace {
// Copies the stored cells row by row, left to right, so that index r * columns + c is the cell in
// column c of row r.
std::vector<int> cells(const VelmoraMap& m) {
    std::vector<int> v;
    for (int i = 0; i < m.getColumns() * m.getRows(); ++i) v.push_back(m.getGrid()[i]);
    return v;
}

// Feeds text straight to the parser, without a file. The name serves the log lines only. The flip
// is set before loading because the cells are mirrored while they are stored.
eng::RefPtr<VelmoraMap> parsed(const std::string& text, int flip = 0) {
    eng::RefPtr<VelmoraMap> map(new VelmoraMap);
    map->init();
    map->flip = flip;
    map->loadGrid(text.data(), text.size(), "map/7.bound");
    return map;
}
} // namespace

// The fixture holds the rows 4 5 6 and 7 8 9, as flip 0 shows. Flip 1 mirrors each row, 2 swaps
// the rows, 3 does both. The unknown mode 7 behaves like 0.
TEST(MapGrid, FlipModesMirrorTheFileCellsIntoTheGrid) {
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_FIXTURES "/map", true);
    struct Case {
        int flip;
        std::vector<int> stored;
    } cases[] = {
        {0, {4, 5, 6, 7, 8, 9}},
        {1, {6, 5, 4, 9, 8, 7}},
        {2, {7, 8, 9, 4, 5, 6}},
        {3, {9, 8, 7, 6, 5, 4}},
        {7, {4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        eng::RefPtr<VelmoraMap> map(new VelmoraMap);
        map->init();
        map->flip = c.flip;
        ASSERT_TRUE(map->loadGridFile(7001)) << c.flip;
        EXPECT_EQ(map->getPixelWidth(), 60);
        EXPECT_EQ(map->getPixelHeight(), 40);
        EXPECT_EQ(map->getTileWidth(), 20);
        EXPECT_EQ(map->getTileHeight(), 20);
        EXPECT_EQ(map->getColumns(), 3);
        EXPECT_EQ(map->getRows(), 2);
        EXPECT_EQ(cells(*map), c.stored) << "flip " << c.flip;
    }
}

// Six values come first: pixel width and height, tile width and height, columns, rows. In
// "4,2,2,2,2,1,3,1" that leaves 3 and 1 for a grid of two columns and one row, and the 3 is stored
// as 0. Reading ends at the last cell, so a huge number after it does no harm, though the same
// number inside the grid would refuse the file.
TEST(MapGrid, CellTokensAreReadAsTheirLeadingDigits) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> stored;
    } cases[] = {
        {"three is stored as zero", "4,2,2,2,2,1,3,1", {0, 1}},
        {"fewer cells leave zeros", "4,4,2,2,2,2,1,2", {1, 2, 0, 0}},
        {"more cells are ignored", "4,2,2,2,2,1,1,2,1,1,1", {1, 2}},
        {"a token past the last cell is not read", "4,2,2,2,2,1,1,2,99999999999999999999", {1, 2}},
        {"blanks, a plus sign and trailing junk", " 4,\n2, +2,2,2,1, +5x, 1\r\n", {5, 1}},
        {"a token without digits is 0", "4,2,2,2,2,1,abc,,", {0, 0}},
        {"negative cells obstruct as other values", "4,2,2,2,2,1,-7,2", {-7, 2}},
        {"a header without cells is all walkable", "4,4,2,2,2,2", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        eng::RefPtr<VelmoraMap> map = parsed(c.text);
        ASSERT_TRUE(map->hasGrid()) << c.name;
        EXPECT_EQ(cells(*map), c.stored) << c.name;
    }
}

// A refused file leaves the sizes at 0 instead of keeping the part already read. 2147483648 is one
// more than a 32-bit int can hold, and 4096 columns by 1025 rows make 4198400 cells, one row over
// the limit of 4194304.
TEST(MapGrid, AnInvalidFileIsNoGridWithOneLineNamingFileAndReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"zero columns", "40,20,20,20,0,1,0", "columns"},
        {"zero rows", "40,20,20,20,2,0", "columns"},
        {"tile width 0", "40,20,0,20,2,1,0,0", "tile"},
        {"tile height 4097", "40,20,20,4097,2,1", "tile"},
        {"negative pixel width", "-40,20,20,20,2,1,0,0", "pixel"},
        {"pixel width 0", "0,20,20,20,2,1,0,0", "pixel"},
        {"pixel height 0", "40,0,20,20,2,1,0,0", "pixel"},
        {"pixel height 32768", "40,32768,20,20,2,1", "pixel"},
        {"a 40-digit header token", "40,20,20,20,2,1234567890123456789012345678901234567890", "32 bits"},
        {"a cell beyond 32 bits", "40,20,20,20,2,1,0,2147483648", "32 bits"},
        {"8193 columns", "40,20,1,1,8193,1", "columns"},
        {"more than 4194304 cells", "8000,8000,1,1,4096,1025", "4194304"},
        {"five header values", "40,20,20,20,2", "six"},
    };
    for (const Case& c : cases) {
        eng::LogCapture log;
        eng::RefPtr<VelmoraMap> map = parsed(c.text);
        EXPECT_FALSE(map->hasGrid()) << c.name;
        EXPECT_EQ(map->getColumns(), 0) << c.name;
        EXPECT_EQ(map->getPixelWidth(), 0) << c.name;
        EXPECT_EQ(map->getTileWidth(), 0) << c.name;
        // Exactly one line per refused file; the reason is looked for as a piece of that log.
        EXPECT_EQ(log.count("map/7.bound refused"), 1u) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name;
        // The two queries answer differently without a grid: the cell value reads as 1, yet
        // isBlock reports nothing blocked.
        EXPECT_EQ(map->getBoundData(0, 0), 1) << c.name;
        EXPECT_FALSE(map->isBlock(false, 0, 0)) << c.name;
    }
    // The largest accepted grid is exactly at the bounds.
    eng::RefPtr<VelmoraMap> edge = parsed("32767,32767,4096,4096,4096,1024");
    // 4096 by 1024 and 2048 by 2048 both make exactly 4194304 cells. The texts hold a header
    // alone, so all cells stay 0.
    EXPECT_TRUE(edge->hasGrid());
    EXPECT_EQ(parsed("32767,32767,1,1,2048,2048")->getColumns(), 2048);
    // The lowest 32-bit value is still a valid cell; the range check must not stop at its negated
    // maximum.
    EXPECT_TRUE(parsed("1,1,1,1,1,1,-2147483648")->hasGrid());
}

TEST(MapGrid, AMissingFileLeavesNoGrid) {
    eng::RefPtr<VelmoraMap> map(new VelmoraMap);
    map->init();
    EXPECT_FALSE(map->loadGridFile(123456));
    EXPECT_FALSE(map->hasGrid());
    EXPECT_EQ(map->getPixelHeight(), 0);
    // The call has only to return here; what it leaves in c and r is not checked.
    int c = -1, r = -1;
    map->pixel2tileIndex(100, 100, &c, &r);  // no division by the zero tile size
    EXPECT_EQ(map->getBoundDataByPos(100, 100), 1);
    EXPECT_FALSE(map->isCanThrough(false, 0, 0, 1, 1));
}

// The grid has three columns and two rows. The first four cases lie outside and read as 1, so the
// world beyond the edge counts as an obstacle. All four are counted, but only the first is logged,
// which keeps a stray caller from flooding the log.
TEST(MapGrid, CellsOutsideTheGridReadAsOneAndAreLoggedOncePerMap) {
    eng::RefPtr<VelmoraMap> map = mapOf(10, 10, {"020", "005"});
    eng::LogCapture log;
    struct Case {
        int c, r, value;
    } cases[] = {{-1, 0, 1}, {3, 0, 1}, {0, 2, 1}, {0, -1, 1}, {1, 0, 2}, {2, 1, 5}, {0, 1, 0}};
    for (const Case& k : cases) EXPECT_EQ(map->getBoundData(k.c, k.r), k.value) << k.c << "," << k.r;
    EXPECT_EQ(log.count("getBoundData out of range"), 1u);
    EXPECT_EQ(map->getOutOfRangeCount(), 4);
}

// Tiles are 20 by 16 in a grid of 4 by 3. 500 gives column 25 and row 31, cut to 3 and 2. Below
// zero nothing is clamped: -5 / 20 truncates to 0, while -20 / 20 gives -1, so callers can still
// get a negative index.
TEST(MapGrid, PixelsMapToTilesTruncatingAndClampedAbove) {
    eng::RefPtr<VelmoraMap> map = mapOf(20, 16, {"0000", "0000", "0000"});
    struct Case {
        int x, y, c, r;
    } cases[] = {{0, 0, 0, 0},   {19, 15, 0, 0}, {20, 16, 1, 1}, {79, 47, 3, 2},
                 {500, 500, 3, 2}, {-5, -5, 0, 0}, {-20, -16, -1, -1}};
    for (const Case& k : cases) {
        int c = 99, r = 99;
        map->pixel2tileIndex(k.x, k.y, &c, &r);
        EXPECT_EQ(c, k.c) << k.x;
        EXPECT_EQ(r, k.r) << k.y;
    }
    int x = 0, y = 0;
    // The way back gives the tile's centre: 3 * 20 + 10 = 70 and 2 * 16 + 8 = 40.
    map->tileIndex2pixel(3, 2, &x, &y);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 40);
}

// Each cell is 10 pixels wide, so x = 15 falls on the 1. The 5 is not reported here, although it
// does stop a line of sight.
TEST(MapGrid, OnlyValueOneIsReportedAsBlockedAndNeverWhileFlying) {
    eng::RefPtr<VelmoraMap> map = mapOf(10, 10, {"0125"});
    struct Case {
        bool fly;
        int x;
        bool blocked;
    } cases[] = {{false, 5, false}, {false, 15, true}, {false, 25, false}, {false, 35, false}, {true, 15, false}};
    for (const Case& k : cases) EXPECT_EQ(map->isBlock(k.fly, k.x, 5), k.blocked) << k.x << " fly " << k.fly;
}
