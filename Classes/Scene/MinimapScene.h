#pragma once
#include "eng/Layer.h"

class VelmoraMap;

// The minimap window over the running scene. Not built yet: create answers null, so the
// map-name button opens nothing.
class MinimapScene : public eng::Layer {
public:
    static MinimapScene* create(VelmoraMap* map);
    // The open minimap, or null.
    static MinimapScene* getInstance();
};
