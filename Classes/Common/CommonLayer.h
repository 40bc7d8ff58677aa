#pragma once
#include "eng/LayerColor.h"

// The base of every full-screen layer: autoreleased when constructed. Each subclass records
// its own address with addClassAddrEx in its constructor; this destructor forgets it.
class CommonLayer : public eng::LayerColor {
public:
    CommonLayer();
    ~CommonLayer() override;
};
