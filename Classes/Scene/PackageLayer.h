#pragma once
#include <cstdint>

#include "Common/CommonModalLayer.h"

struct VelmoraPackageGridSt;

// The inventory panel. Its grid list (the decoded cells of the bag and the equipment slots)
// outlives the panel; the return to the start screen frees it.
class PackageLayer : public CommonModalLayer {
public:
    // The open inventory panel, or null.
    static PackageLayer* getInstance();
    // Frees the grid list and clears its head; an empty list is a no-op.
    static void freePackageGrids();
    // Merges decoded cells into the grid list, taking over their info texts; the caller
    // keeps and frees the array.
    static void updatePackageGridList(int16_t count, VelmoraPackageGridSt* grids);
    // Reloads the open panel from the grid list.
    void updateData() {}

private:
    static PackageLayer* s_instance;
};
