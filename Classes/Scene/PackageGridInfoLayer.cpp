#include "Scene/PackageGridInfoLayer.h"

PackageGridInfoLayer* PackageGridInfoLayer::s_instance = nullptr;

PackageGridInfoLayer::PackageGridInfoLayer() {
    autorelease();
    if (!s_instance) s_instance = this;
}

PackageGridInfoLayer::~PackageGridInfoLayer() {
    if (s_instance == this) s_instance = nullptr;
}

void PackageGridInfoLayer::close() {
    if (s_instance) s_instance->removeFromParent();
}
