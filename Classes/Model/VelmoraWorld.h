#pragma once
#include <vector>

#include "Model/VelmoraRole.h"

// The world graph of maps and transport points, made empty on first use.
class VelmoraWorld {
public:
    static VelmoraWorld* getInstance();
    static bool hasInstance();
    // Deletes the graph with everything it holds and clears the instance.
    static void destroyInstance();

    // Plans the active route from (fromMap, x, y) to (toMap, toX, toY) as the chain of map
    // ids, fewest hops; inactive when the destination cannot be reached.
    void createNewWorldPath(int fromMap, int x, int y, int toMap, int toX, int toY);
    // The leg of the active route on map from (x, y): a new array the caller takes over, or
    // a count below 1 when there is none. The leg on the last map ends the route.
    void getWorldPathOfCurMap(bool canFly, int map, int x, int y, int* count, velmoraPointSt** points);
    void stopWorldPath() { route_.clear(); }
    bool isRouteActive() const { return !route_.empty(); }
    // Decodes message 0x105C into the graph.
    void loadWorldPath(const char* body, long len);

private:
    VelmoraWorld();
    ~VelmoraWorld();
    static VelmoraWorld* s_instance;
    std::vector<int> route_;  // map ids, start first; empty when no route runs
    int destX_ = 0, destY_ = 0;
};
