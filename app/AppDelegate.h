#pragma once
#include "eng/Application.h"

// The application object the engine drives: first screen at start, and the frame loop, the
// music and the voice playback stopped in the background and resumed in the foreground.
class AppDelegate : public eng::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
