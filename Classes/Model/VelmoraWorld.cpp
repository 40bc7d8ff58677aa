/*
 * Holds the graph of maps and the doors between them, plans routes across it and turns a route
 * into walks on single maps. loadWorldPath() replaces the graph; createNewWorldPathEx() searches
 * it and stores the chain of map ids; getWorldPathOfCurMapEx() is then asked on each map for the
 * path to the next door or the final target. The search keeps its marks in the map entries
 * themselves, so initPath() has to run before Dijkstra(). A route holds ids rather than pointers
 * and so does not dangle when the graph is replaced.
 */
#include "Model/VelmoraWorld.h"

#include "Model/VelmoraMap.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

VelmoraWorld* VelmoraWorld::s_instance = nullptr;

namespace {
// Must match the formats read below: ">ih" is 4 + 2 bytes, a map without its doors, and ">hhihh"
// is 2 + 2 + 4 + 2 + 2 = 12.
constexpr size_t kMapWireSize = 6;
constexpr size_t kTransportWireSize = 12;

bool readTransport(VelmoraReader& in, WorldTransportSt& t) {
    return in.read<">hhihh">(&t.x, &t.y, &t.targetMapId, &t.targetX, &t.targetY);
}
// A door owns no memory; the empty function just fills the release argument of list().
void freeTransport(WorldTransportSt&) {}

bool readMap(VelmoraReader& in, WorldPathMapSt& m) {
    if (!in.read<">ih">(&m.mapId, &m.transCount)) return false;
    if (m.transCount < 0) m.transCount = 0;  // a count below 1 holds no doors
    return in.list(m.transCount, kTransportWireSize, m.trans, readTransport, freeTransport,
                   VelmoraReader::Negative::empty);
}
void freeMap(WorldPathMapSt& m) {
    VELMORA_FREE(m.trans);
    // The loops over doors test trans, so a null one reads as a map without doors.
    m.trans = nullptr;
}
} // namespace

VelmoraWorld::VelmoraWorld() { VELMORA_ADD_CLASS_ADDR(this); }

VelmoraWorld::~VelmoraWorld() {
    freeMaps(maps_, mapCount_);
    clearRoute(&route_);
    VELMORA_REMOVE_CLASS_ADDR(this);
}

VelmoraWorld* VelmoraWorld::getInstance() {
    if (!s_instance) s_instance = new VelmoraWorld;
    return s_instance;
}

bool VelmoraWorld::hasInstance() { return s_instance != nullptr; }

void VelmoraWorld::destroyInstance() {
    // Pointers into the graph, such as those from getPathMapById(), end here. The next
    // getInstance() starts with an empty graph, which has to be loaded again.
    delete s_instance;
    s_instance = nullptr;
}

void VelmoraWorld::freeMaps(WorldPathMapSt* maps, int count) {
    for (int i = 0; i < count && maps; ++i) VELMORA_FREE(maps[i].trans);
    VELMORA_FREE(maps);
}

void VelmoraWorld::clearRoute(VelmoraWorldPathInfo* route) {
    // Frees what the route holds, so a route must be initialised before its first use here.
    VELMORA_FREE(route->mapIds);
    *route = VelmoraWorldPathInfo{};
}

// The graph is decoded aside and swapped in only whole, so that a body that runs short
// leaves the graph (and the route planned on it) as it was.
int VelmoraWorld::loadWorldPath(const char* body, long length) {
    VelmoraReader in = VELMORA_READER(body, length);
    int16_t count = 0;
    WorldPathMapSt* maps = nullptr;
    if (!in.read<">h">(&count) || !in.list(count, kMapWireSize, maps, readMap, freeMap, VelmoraReader::Negative::empty)) {
        eng::log("0x105C refused: world graph of %ld bytes runs short", length);
        return -1;
    }
    // The old graph is freed once the new one has been read in full. Entry pointers obtained
    // earlier are invalid from here on.
    freeMaps(maps_, mapCount_);
    maps_ = maps;
    // A negative count was read as an empty list, so it is stored as 0.
    mapCount_ = count < 0 ? 0 : count;
    return 0;
}

WorldPathMapSt* VelmoraWorld::getPathMapById(int32_t mapId) const {
    for (int i = 0; i < mapCount_; ++i)
        if (maps_[i].mapId == mapId) return &maps_[i];
    return nullptr;
}

WorldTransportSt* VelmoraWorld::getTrans(const WorldPathMapSt* map, int32_t targetMapId) {
    if (!map) return nullptr;
    for (int i = 0; i < map->transCount && map->trans; ++i)
        if (map->trans[i].targetMapId == targetMapId) return &map->trans[i];
    return nullptr;
}

void VelmoraWorld::initPath(WorldPathMapSt* origin) {
    for (int i = 0; i < mapCount_; ++i) {
        maps_[i].visited = 0;
        maps_[i].previous = nullptr;
        maps_[i].distance = kUnreached;
    }
    if (origin) origin->distance = 0;
}

WorldPathMapSt* VelmoraWorld::getSmallestUnknowDistanceMap() const {
    WorldPathMapSt* best = nullptr;
    // An entry at or above this distance is not picked. When no unvisited map lies below it the
    // result is null, which ends the loop in Dijkstra().
    int32_t bestDistance = 268435455;
    for (int i = 0; i < mapCount_; ++i)
        if (!maps_[i].visited && maps_[i].distance < bestDistance) {
            best = &maps_[i];
            bestDistance = maps_[i].distance;
        }
    return best;
}

void VelmoraWorld::Dijkstra() {
    // Each door costs 1, so the distance is the number of doors to the origin, and previous is the
    // next map on the way there. With maps A, B, C in a row and origin C, B gets 1 and points to
    // C, A gets 2 and points to B. Doors to maps outside the graph are skipped.
    while (WorldPathMapSt* m = getSmallestUnknowDistanceMap()) {
        m->visited = 1;
        for (int i = 0; i < m->transCount && m->trans; ++i) {
            WorldPathMapSt* n = getPathMapById(m->trans[i].targetMapId);
            if (n && !n->visited && m->distance + 1 < n->distance) {
                n->distance = m->distance + 1;
                n->previous = m;
            }
        }
    }
}

void VelmoraWorld::createNewWorldPath(int fromMap, int fromX, int fromY, int toMap, int toX, int toY) {
    createNewWorldPathEx(&route_, fromMap, fromX, fromY, toMap, toX, toY);
}

void VelmoraWorld::createNewWorldPathEx(VelmoraWorldPathInfo* route, int fromMap, int, int, int toMap, int toX,
                                        int toY) {
    if (!route) return;
    // The old route goes first, so an unknown source or destination leaves an empty, inactive
    // route rather than the previous one.
    clearRoute(route);
    WorldPathMapSt* source = getPathMapById(fromMap);
    WorldPathMapSt* destination = getPathMapById(toMap);
    if (!source || !destination) return;
    route->mapIds = static_cast<int32_t*>(VELMORA_MALLOC(kMaxChain * static_cast<int>(sizeof(int32_t))));
    if (!route->mapIds) return;
    route->active = 1;
    route->targetX = static_cast<int16_t>(toX);
    route->targetY = static_cast<int16_t>(toY);
    // Searching from the destination makes the previous links point towards it, so the loop below
    // writes the chain in walking order from the source. It follows doors backwards; whether a
    // door leads forward is checked when the leg is asked for.
    initPath(destination);
    Dijkstra();
    for (WorldPathMapSt* m = source; m && route->count < kMaxChain; m = m->previous) route->mapIds[route->count++] = m->mapId;
    // An unreachable source yields a chain of itself alone, and a chain cut at kMaxChain also
    // stops short of the destination; both make the route inactive. If source and destination are
    // the same map, the chain has one id and stays active.
    if (route->count == 0 || route->mapIds[route->count - 1] != destination->mapId) route->active = 0;
}

void VelmoraWorld::getWorldPathOfCurMap(bool canFly, VelmoraMap* map, int x, int y, int* count,
                                        velmoraPointSt** points) {
    getWorldPathOfCurMapEx(canFly, &route_, map, x, y, count, points);
}

void VelmoraWorld::getWorldPathOfCurMapEx(bool canFly, VelmoraWorldPathInfo* route, VelmoraMap* map, int x, int y,
                                          int* count, velmoraPointSt** points) {
    // Cleared before any return, so a caller that gets no leg sees 0 points and null, which
    // VelmoraRole::move() ignores.
    if (count) *count = 0;
    if (points) *points = nullptr;
    if (!route || !route->active || !count || !points) return;
    if (!map) {
        route->active = 0;
        return;
    }
    int i = 0;
    while (i < route->count && route->mapIds[i] != map->mapId) ++i;
    if (i == route->count) {
        route->active = 0;
        return;
    }
    // On the last map the walk goes to the target itself and the route is finished. On earlier
    // maps it stays active, to be asked again after the door.
    if (i == route->count - 1) {
        route->active = 0;
        map->findPath(canFly, x, y, route->targetX, route->targetY, count, points, false);
        return;
    }
    const WorldTransportSt* door = getTrans(getPathMapById(map->mapId), route->mapIds[i + 1]);
    if (!door) {
        // The graph's doors lead only the other way: no leg, and the route ends here.
        eng::log("world route: map %d has no door to map %d", map->mapId, route->mapIds[i + 1]);
        route->active = 0;
        return;
    }
    // 70 below the door lies inside the window of 31 to 113 that getTargetMapFromTrans() accepts,
    // so a role reaching this point stands in the doorway. Change the two together.
    map->findPath(canFly, x, y, door->x, door->y + 70, count, points, false);
}

int VelmoraWorld::getTargetMapFromTrans(int32_t mapId, int x, int y, int32_t* targetMapId, int16_t* targetX,
                                        int16_t* targetY) const {
    const WorldPathMapSt* map = getPathMapById(mapId);
    // 1 means the map is not in the graph, -1 that no door is at this position and 0 that one was
    // found. The outputs are written just for 0.
    if (!map) return 1;
    for (int i = 0; i < map->transCount && map->trans; ++i) {
        const WorldTransportSt& t = map->trans[i];
        // In 64 bits the difference cannot overflow, whatever x and y are. A door at (100, 200)
        // covers x from 31 to 169 and y from 231 to 313; where windows overlap, the first door in
        // the list wins.
        const int64_t ddx = int64_t{x} - t.x, ddy = int64_t{y} - t.y;
        if (ddx >= -69 && ddx <= 69 && ddy > 30 && ddy < 114) {
            if (targetMapId) *targetMapId = t.targetMapId;
            if (targetX) *targetX = t.targetX;
            if (targetY) *targetY = t.targetY;
            return 0;
        }
    }
    return -1;
}
