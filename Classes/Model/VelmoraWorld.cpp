#include "Model/VelmoraWorld.h"

#include "Util/velmora_mem.h"
#include "eng/Log.h"

VelmoraWorld* VelmoraWorld::s_instance = nullptr;

VelmoraWorld::VelmoraWorld() { VELMORA_ADD_CLASS_ADDR(this); }

VelmoraWorld::~VelmoraWorld() { VELMORA_REMOVE_CLASS_ADDR(this); }

VelmoraWorld* VelmoraWorld::getInstance() {
    if (!s_instance) s_instance = new VelmoraWorld;
    return s_instance;
}

bool VelmoraWorld::hasInstance() { return s_instance != nullptr; }

void VelmoraWorld::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

// Until the graph of transport points is loaded, only a destination on the start map can be
// reached; the leg is the straight step to the destination until the map grid plans it.
void VelmoraWorld::createNewWorldPath(int fromMap, int, int, int toMap, int toX, int toY) {
    route_.clear();
    if (fromMap != toMap) return;
    route_.push_back(fromMap);
    destX_ = toX;
    destY_ = toY;
}

void VelmoraWorld::getWorldPathOfCurMap(bool, int map, int, int, int* count, velmoraPointSt** points) {
    if (count) *count = 0;
    if (points) *points = nullptr;
    if (!count || !points || route_.empty() || route_.back() != map) return;
    auto* leg = static_cast<velmoraPointSt*>(VELMORA_MALLOC(sizeof(velmoraPointSt)));
    if (!leg) return;
    leg->x = destX_;
    leg->y = destY_;
    *points = leg;
    *count = 1;
    route_.clear();
}

// The graph is not decoded yet.
void VelmoraWorld::loadWorldPath(const char*, long len) { eng::log("loadWorldPath: %ld bytes, not decoded yet", len); }
