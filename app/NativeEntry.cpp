#include "NativeEntry.h"

#include "AppDelegate.h"
#include "Net/NetManager.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/ProtectedStore.h"
#include "eng/Thread.h"

// The host calls this on the thread that will run the frames: it is the main thread even
// when a host callback on another thread reaches the director first.
void velmora_nativeInit() {
    eng::claimMainThread();
    eng::log("velmora_nativeInit");
    if (!eng::Application::getInstance()) new AppDelegate;  // held by the engine's instance pointer
}

void velmora_nativeShutdown() {
    NetManager::g_close();
    eng::Director::getInstance()->end();
    eng::Director::getInstance()->step(0);
    // The keyring's last writes land (within the store's bound) before the process ends.
    eng::ProtectedStore::getInstance()->setBackend(nullptr);
}

bool velmora_startLogFile(const char* fileName) {
    const std::string path = eng::FileUtils::getInstance()->getWritablePath() + fileName;
    if (!eng::setLogFile(path)) return false;
    eng::log("velmora: the log is also written to %s", path.c_str());
    return true;
}
