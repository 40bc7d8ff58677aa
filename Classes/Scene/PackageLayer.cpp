#include "Scene/PackageLayer.h"

PackageLayer* PackageLayer::s_instance = nullptr;

PackageLayer* PackageLayer::getInstance() { return s_instance; }

// The list is filled by updatePackageGridList, which arrives with the inventory's records;
// until then it is always empty.
void PackageLayer::freePackageGrids() {}
