// The grid file on arbitrary text, then path searches from the input's tail: no read
// outside the grid, every returned point but the query's own end points inside the grid,
// counts that agree with their arrays, nothing left allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "Model/VelmoraMap.h"

namespace {
int32_t word(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    // The last 4 x 17 bytes (at most) are queries: x0, y0, x1, y1 and a with-start flag.
    constexpr size_t kQuery = 17;
    const size_t queries = std::min<size_t>(size / 2 / kQuery, 4);
    const size_t textLen = size - queries * kQuery;
    {
        auto* map = new VelmoraMap;  // autoreleased
        map->init();
        map->flip = textLen ? data[0] % 4 : 0;
        map->loadGrid(reinterpret_cast<const char*>(data), textLen, "fuzz.bound");
        // The grid's own extent (its pixel size may say otherwise): every cell centre is inside.
        const int64_t w = int64_t{map->getColumns()} * map->getTileWidth();
        const int64_t h = int64_t{map->getRows()} * map->getTileHeight();
        for (size_t q = 0; q < queries; ++q) {
            const uint8_t* p = data + textLen + q * kQuery;
            const int x0 = word(p), y0 = word(p + 4), x1 = word(p + 8), y1 = word(p + 12);
            const bool withStart = p[16] & 1;
            int count = -1;
            velmoraPointSt* pts = nullptr;
            map->findPath(false, x0, y0, x1, y1, &count, &pts, withStart);
            if (count < 0 || (count == 0) != (pts == nullptr)) std::abort();
            for (int i = 0; i < count; ++i) {
                const bool ownEnd = (pts[i].x == x0 && pts[i].y == y0) || (pts[i].x == x1 && pts[i].y == y1);
                if (!ownEnd && (pts[i].x < 0 || pts[i].y < 0 || pts[i].x >= w || pts[i].y >= h)) std::abort();
            }
            VELMORA_FREE(pts);
            map->isBlock(false, x0, y0);
            map->getBoundDataByPos(x1, y1);
            if (map->isCanThrough(false, x0, y0, x1, y1) != map->isCanThroughEx(false, x0, y0, x1, y1)) std::abort();
        }
    }
    fuzzsupport::endInput();
    return 0;
}
