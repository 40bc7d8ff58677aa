#include "NativeEntry.h"

#include "AppDelegate.h"
#include "eng/Log.h"

void velmora_nativeInit() {
    eng::log("velmora_nativeInit");
    if (!eng::Application::getInstance()) new AppDelegate;  // held by the engine's instance pointer
}
