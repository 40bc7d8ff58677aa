#pragma once
#include "Common/CommonModalLayer.h"

// The inventory panel. Its grid list (the decoded cells of the bag and the equipment slots)
// outlives the panel; the return to the start screen frees it.
class PackageLayer : public CommonModalLayer {
public:
    // The open inventory panel, or null.
    static PackageLayer* getInstance();
    // Frees the grid list and clears its head; an empty list is a no-op.
    static void freePackageGrids();

private:
    static PackageLayer* s_instance;
};
