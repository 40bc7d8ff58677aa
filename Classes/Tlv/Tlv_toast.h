#pragma once
// The toast: a strip of yellow text near the top of the screen that goes by itself after
// 3 s and lets touches through. A new toast replaces the one on screen at once.
#include "eng/Layer.h"

class Tlv_toast : public eng::Layer {
public:
    static constexpr float kSeconds = 3.0f;

    // Plain UTF-8; control bytes become spaces so that no byte of it is markup. Nothing for
    // a null text or without a running scene.
    static void show(const char* text);
    void closeToastSchedule(float dt);

    // The toast on screen, or null.
    static Tlv_toast* current();
};
