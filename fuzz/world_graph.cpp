// The world graph (0x105C bodies) on arbitrary bytes, then a route planned on it and its
// legs on a small open map: no read past the body, no allocation from a count the body
// cannot hold, a chain within 100 maps, nothing left allocated.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    if (size < 4) return 0;
    {
        static const std::string grid = [] {
            std::string s = "320,320,32,32,10,10";
            for (int i = 0; i < 100; ++i) s += i % 7 == 3 ? ",1" : ",0";
            return s;
        }();
        auto* map = new VelmoraMap;  // autoreleased
        map->init();
        map->loadGrid(grid.data(), grid.size(), "fuzz");
        VelmoraWorld* world = VelmoraWorld::getInstance();
        // The first four bytes pick the route; the rest is the body.
        const int from = data[0] % 8, to = data[1] % 8;
        if (world->loadWorldPath(reinterpret_cast<const char*>(data + 4), static_cast<long>(size - 4)) == 0 &&
            world->getMapCount() > 0) {
            const WorldPathMapSt* maps = world->getMaps();
            const int fromId = maps[from % world->getMapCount()].mapId, toId = maps[to % world->getMapCount()].mapId;
            world->createNewWorldPath(fromId, 0, 0, toId, data[2], data[3]);
            if (world->getRoute().count > VelmoraWorld::kMaxChain) std::abort();
            for (int leg = 0; leg < 3 && world->isRouteActive(); ++leg) {
                const VelmoraWorldPathInfo& r = world->getRoute();
                map->mapId = r.mapIds[leg % r.count];
                int count = -1;
                velmoraPointSt* pts = nullptr;
                world->getWorldPathOfCurMap(false, map, 40, 40, &count, &pts);
                if (count < 0 || (count == 0) != (pts == nullptr)) std::abort();
                VELMORA_FREE(pts);
            }
            int32_t target = 0;
            int16_t tx = 0, ty = 0;
            world->getTargetMapFromTrans(fromId, data[2] * 4, data[3] * 4, &target, &tx, &ty);
        }
        VelmoraWorld::destroyInstance();
    }
    fuzzsupport::endInput();
    return 0;
}
