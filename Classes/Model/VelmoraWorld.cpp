#include "Model/VelmoraWorld.h"

#include "Util/velmora_mem.h"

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
