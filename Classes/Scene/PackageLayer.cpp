#include "Scene/PackageLayer.h"

#include "Net/velmora_item.h"
#include "Util/velmora_mem.h"

PackageLayer* PackageLayer::s_instance = nullptr;

PackageLayer* PackageLayer::getInstance() { return s_instance; }

PackageLayer::PackageLayer(PackageType type) : type_(type) {
    if (!s_instance) s_instance = this;
}

PackageLayer::~PackageLayer() {
    if (s_instance == this) s_instance = nullptr;
}

PackageLayer* PackageLayer::create(PackageType type) {
    if (s_instance) {
        // Cleared here as well: a panel that is on no parent is not destroyed by leaving it.
        PackageLayer* open = s_instance;
        s_instance = nullptr;
        open->removeFromParent();
    }
    auto* layer = new PackageLayer(type);  // autoreleased by its base
    layer->init();
    return layer;
}

// The list is filled by updatePackageGridList, which arrives with the inventory's records;
// until then it is always empty.
void PackageLayer::freePackageGrids() {}

// No grid list is kept yet: the texts it would take over are freed.
void PackageLayer::updatePackageGridList(int16_t count, VelmoraPackageGridSt* grids) {
    if (!grids) return;
    for (int i = 0; i < count; ++i) VELMORA_FREE(grids[i].info);
}
