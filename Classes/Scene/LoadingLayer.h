#pragma once
#include "eng/Layer.h"

// The loading screen shown while a map is entered, and by the start screen during a
// download.
class LoadingLayer : public eng::Layer {
public:
    static LoadingLayer* create();
    // Removes the current loading layer from its parent, if one is shown.
    static void close();

    void setBarVisible(bool visible) { barVisible = visible; }
    bool isBarVisible() const { return barVisible; }
    // The progress that advances by itself while nothing real is known.
    void setFake(bool on) { fake = on; }
    bool isFake() const { return fake; }

private:
    bool barVisible = false;
    bool fake = true;
};
