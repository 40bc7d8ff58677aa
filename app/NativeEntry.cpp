#include "NativeEntry.h"

#include "AppDelegate.h"
#include "Net/NetManager.h"
#include "eng/Director.h"
#include "eng/Log.h"

void velmora_nativeInit() {
    eng::log("velmora_nativeInit");
    if (!eng::Application::getInstance()) new AppDelegate;  // held by the engine's instance pointer
}

void velmora_nativeShutdown() {
    NetManager::g_close();
    eng::Director::getInstance()->end();
    eng::Director::getInstance()->step(0);
}
