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

// The graph is not decoded yet.
void VelmoraWorld::loadWorldPath(const char*, long len) { eng::log("loadWorldPath: %ld bytes, not decoded yet", len); }
