// Update message 8: arbitrary bodies, and bodies of the right shape around arbitrary JSON.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Net/NetManager.h"
#include "Net/velmora_update.h"
#include "Scene/MainSceneLayer.h"
#include "Scene/MyAssetsManager.h"
#include "eng/Director.h"

namespace {
std::vector<NetAddress> notFound(const char*, unsigned) { return {}; }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    NetManager::setResolver(notFound);  // nothing leaves the machine
    MyAssetsManager::transfersAllowed = false;
    if (size < 2) return 0;
    eng::Director::getInstance()->runWithScene(MainSceneLayer::scene());
    std::string body;
    if (data[0] & 1) {
        body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        int result = static_cast<int>(data[1] % 6) - 1;  // -1 to 4
        size_t n = size - 2 > 0x7FFF ? 0x7FFF : size - 2;
        body = {0, 2, 'r', 'c', 0, 0, 0, static_cast<char>(result & 0xFF)};
        if (result < 0) body[4] = body[5] = body[6] = static_cast<char>(0xFF);
        body.push_back(static_cast<char>(n >> 8));
        body.push_back(static_cast<char>(n));
        body.append(reinterpret_cast<const char*>(data + 2), n);
    }
    std::string copy(body);
    update_receive_1(copy.data(), static_cast<long>(copy.size()));
    // A refused download reports through the main-thread queue, and only then lets go of
    // its manager.
    for (int i = 0; i < 10 && MyAssetsManager::activeDownloads() > 0; ++i) eng::Director::getInstance()->step(0);
    NetManager::g_close();
    fuzzsupport::endInput();
    return 0;
}
