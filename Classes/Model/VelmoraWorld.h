#pragma once
#include <cstdint>

#include "Model/velmoraPointSt.h"

class VelmoraMap;

// A door of a map: its position on its own map and where it leads.
struct WorldTransportSt {
    int16_t x, y;
    int32_t targetMapId;
    int16_t targetX, targetY;
};

// One map of the world graph, with the state of the route search.
struct WorldPathMapSt {
    int32_t mapId;
    int16_t transCount;
    WorldTransportSt* trans;  // tracked, null for none
    uint8_t visited;
    int32_t distance;
    WorldPathMapSt* previous;
};

// A cross-map route: the chain of map ids from the map where it was planned to the
// destination map, and the destination point there.
struct VelmoraWorldPathInfo {
    uint8_t active;
    int32_t count;
    int32_t* mapIds;  // tracked, room for kMaxChain
    int16_t targetX, targetY;
};

// The world graph of maps and their doors, as message 0x105C sends it, and the one active
// route. Made empty on first use; deleted when the game is left.
class VelmoraWorld {
public:
    static VelmoraWorld* getInstance();
    static bool hasInstance();
    // Deletes the graph with everything it holds and clears the instance.
    static void destroyInstance();

    // Decodes a 0x105C body (s16 map count; per map s32 id, s16 door count; per door
    // s16 x, s16 y, s32 target map, s16 target x, s16 target y) into a new graph that
    // replaces the old one: 0. A body that runs short or whose counts do not fit in it
    // keeps the previous graph and route and allocates nothing: -1.
    int loadWorldPath(const char* body, long length);

    WorldPathMapSt* getPathMapById(int32_t mapId) const;
    static WorldTransportSt* getTrans(const WorldPathMapSt* map, int32_t targetMapId);
    void initPath(WorldPathMapSt* origin);
    WorldPathMapSt* getSmallestUnknowDistanceMap() const;
    void Dijkstra();

    // Plans the active route, fewest doors, toward (toMap, toX, toY); the from point is not
    // used. Inactive when either map is unknown or the source cannot reach the destination
    // within kMaxChain maps.
    void createNewWorldPath(int fromMap, int fromX, int fromY, int toMap, int toX, int toY);
    void createNewWorldPathEx(VelmoraWorldPathInfo* route, int fromMap, int fromX, int fromY, int toMap, int toX,
                              int toY);
    // The walking path of the current leg on the map from (x, y), a new array the caller
    // owns, or count 0 and no array. On the destination map the leg goes to the destination
    // and ends the route; elsewhere it goes to 70 pixels below the door to the next map of
    // the chain. A map that is not on the chain, or without that door, ends the route.
    void getWorldPathOfCurMap(bool canFly, VelmoraMap* map, int x, int y, int* count, velmoraPointSt** points);
    void getWorldPathOfCurMapEx(bool canFly, VelmoraWorldPathInfo* route, VelmoraMap* map, int x, int y, int* count,
                                velmoraPointSt** points);
    void stopWorldPath() { route_.active = 0; }
    bool isRouteActive() const { return route_.active != 0; }
    const VelmoraWorldPathInfo& getRoute() const { return route_; }

    // Whether (x, y) on the map lies in a door's window (at most 69 pixels beside it,
    // 31 to 113 below it): 0 with the door's target, -1 for none, 1 for a map the graph
    // does not know.
    int getTargetMapFromTrans(int32_t mapId, int x, int y, int32_t* targetMapId, int16_t* targetX,
                              int16_t* targetY) const;

    int16_t getMapCount() const { return mapCount_; }
    const WorldPathMapSt* getMaps() const { return maps_; }

    static constexpr int kMaxChain = 100;
    static constexpr int32_t kUnreached = 16777215;

private:
    VelmoraWorld();
    ~VelmoraWorld();
    static void freeMaps(WorldPathMapSt* maps, int count);
    static void clearRoute(VelmoraWorldPathInfo* route);

    static VelmoraWorld* s_instance;
    VelmoraWorldPathInfo route_{};
    int16_t mapCount_ = 0;
    WorldPathMapSt* maps_ = nullptr;  // tracked
};
