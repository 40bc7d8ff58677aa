#include "Scene/PackageLayer.h"

#include "Net/velmora_item.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

PackageLayer* PackageLayer::s_instance = nullptr;
VelmoraPackageGridSt* PackageLayer::s_grids = nullptr;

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

void PackageLayer::freePackageGrids() {
    while (VelmoraPackageGridSt* g = s_grids) {
        s_grids = g->next;
        VELMORA_FREE(g->info);
        VELMORA_FREE(g);
    }
}

void PackageLayer::updatePackageGridList(int16_t count, VelmoraPackageGridSt* grids) {
    if (!grids) return;
    for (int i = 0; i < count; ++i) {
        VelmoraPackageGridSt& in = grids[i];
        VelmoraPackageGridSt** tail = &s_grids;
        while (*tail && (*tail)->gridId != in.gridId) tail = &(*tail)->next;
        VelmoraPackageGridSt* cell = *tail;
        if (!cell) {
            cell = static_cast<VelmoraPackageGridSt*>(VELMORA_MALLOC(sizeof(VelmoraPackageGridSt)));
            if (!cell) {
                eng::log("inventory cell %d dropped: no memory", in.gridId);
                VELMORA_FREE(in.info);
                in.info = nullptr;
                continue;
            }
            *tail = cell;
        } else if (cell->info != in.info) {
            VELMORA_FREE(cell->info);
        }
        VelmoraPackageGridSt* next = cell->next;
        *cell = in;
        cell->next = next;
        in.info = nullptr;
    }
}
