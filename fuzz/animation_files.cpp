// Frame animations as every look loads them: an animation description and a sprite-sheet
// frame list, both from the input (split at the first zero byte), then a role made of the
// look playing its actions: no crash, no leak, no read outside what was loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "Model/VelmoraRole.h"
#include "Util/AnimationRole.h"
#include "Util/AnimationUtilManager.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"

namespace {
const std::string& resources() {
    static const std::string dir = [] {
        std::string d = fuzzsupport::makeTempDir();
        std::filesystem::create_directories(d + "/animation");
        // A sheet picture of 64 x 64 pixels: the headless backend reads its size from the header.
        static const unsigned char png[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D',
                                            'R', 0, 0, 0, 64, 0, 0, 0, 64, 8, 6, 0, 0, 0, 0xaa, 0x69, 0x71, 0xde};
        std::ofstream(d + "/animation/fz.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);
        return d;
    }();
    return dir;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    const std::string& dir = resources();
    const auto* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t xmlLen = zero ? static_cast<size_t>(zero - data) : size;
    std::ofstream(dir + "/animation/fz.xml", std::ios::binary).write(reinterpret_cast<const char*>(data), xmlLen);
    const size_t plistAt = zero ? xmlLen + 1 : size;
    std::ofstream(dir + "/animation/fz.plist", std::ios::binary)
        .write(reinterpret_cast<const char*>(data + plistAt), static_cast<std::streamsize>(size - plistAt));
    eng::FileUtils::getInstance()->addSearchPath(dir, true);
    {
        eng::Scene* stage = eng::Scene::create();
        eng::Director::getInstance()->runWithScene(stage);
        auto* role = new VelmoraRole;  // autoreleased
        role->lookType = getStringCopy("fz");
        role->boundAniType = getStringCopy("fz");
        role->initRoleAni();
        stage->addChild(role);
        for (int d : {8, 0, 3, 5}) {
            role->direction = d;
            role->run();
            role->stand();
            role->attack(nullptr);
            role->die(nullptr);
            eng::headless::step(0.5f);
        }
    }
    AnimationUtilManager::sharedAnimationUtilManager()->removeAll();
    fuzzsupport::endInput();
    return 0;
}
