#pragma once
#include "eng/Node.h"

// The detail popup of an inventory cell. At most one is on screen.
class PackageGridInfoLayer : public eng::Node {
public:
    // Removes the popup on screen, if one is open.
    static void close();
    // The popup on screen, or null.
    static PackageGridInfoLayer* getInstance() { return s_instance; }
    ~PackageGridInfoLayer() override;

protected:
    // Made by the inventory for one of its cells; autoreleased.
    PackageGridInfoLayer();

private:
    static PackageGridInfoLayer* s_instance;
};
