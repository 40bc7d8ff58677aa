#pragma once
#include "eng/Layer.h"

// The loading screen shown while a map is entered.
class LoadingLayer : public eng::Layer {
public:
    // Removes the current loading layer from its parent, if one is shown.
    static void close();
};
