#include "Scene/MyAssetsManager.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Net/velmora_update.h"
#include "Util/Utils.h"
#include "eng/Log.h"
#include "eng/UserDefault.h"

MyAssetsManager::MyAssetsManager(const std::string& storage, const std::string& url, int v)
    : storagePath(storage), packageUrl(url), version(v) {
    if (!storagePath.empty() && storagePath.back() != '/') storagePath += '/';
}

void MyAssetsManager::update() {
    updateRequested = true;
    eng::log("hot update of type %d from %s requested; downloading is not available yet", updateType,
             packageUrl.c_str());
}

int MyAssetsManager::getResVersionCode() {
    std::string path = Utils::getLocalResourcePath(kResVersionFile);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 1;
    int32_t v = 1;
    char raw[sizeof v];
    if (std::fread(raw, 1, sizeof raw, f) == sizeof raw) std::memcpy(&v, raw, sizeof v);  // native order
    std::fclose(f);
    return v;
}

void MyAssetsManager::saveUpdateResult(int type, const std::string& url, const std::string& rspCode, int result) {
    auto* ud = eng::UserDefault::getInstance();
    ud->setIntegerForKey(kRetTypeKey, type);
    ud->setStringForKey(kRetUrlKey, url);
    ud->setStringForKey(kRetRspCodeKey, rspCode);
    ud->setIntegerForKey(kRetCodeKey, result);
}

void MyAssetsManager::sendUpdateResultToServer() {
    auto* ud = eng::UserDefault::getInstance();
    std::string url = ud->getStringForKey(kRetUrlKey);
    if (!url.empty())
        update_sendUpdateResult(ud->getIntegerForKey(kRetTypeKey), url.c_str(),
                                ud->getStringForKey(kRetRspCodeKey).c_str(), ud->getIntegerForKey(kRetCodeKey));
    saveUpdateResult(0, "", "", 0);
}
