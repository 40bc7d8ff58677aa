// Role lists (0x1006) through the dispatcher, and the screen they open run for a few frames
// after its slide: every slot tapped twice, delete and create pressed, and in the role
// creation that opens every figure picked, a name put in and the creation sent. The first
// input byte says whether the list comes once (the first visit) or twice (the second
// visit, which may enter by itself). Nothing may crash, read past the body or stay
// allocated once the screen is gone; requests go nowhere, the client is not connected.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Net/NetManager.h"
#include "Net/velmora_msgParse.h"
#include "Scene/RoleCreateLayer.h"
#include "Scene/RoleListSceneLayer.h"
#include "eng/Director.h"
#include "eng/Scene.h"

namespace {
void frames(int n) {
    for (int i = 0; i < n; ++i) eng::Director::getInstance()->step(1.0f / 10);
}

RoleListSceneLayer* shownList() {
    eng::Scene* scene = eng::Director::getInstance()->getRunningScene();
    return scene ? dynamic_cast<RoleListSceneLayer*>(scene->getChildByTag(RoleListSceneLayer::kLayerTag)) : nullptr;
}

void useCreation() {
    RoleCreateLayer* c = RoleCreateLayer::getInstance();
    if (!c) return;
    for (int k : {3, 1, 5, 5, 0, 6, -1}) c->selectRole(k);
    c->onClickNick(nullptr);
    c->onClickCreate(nullptr);  // whatever the box holds, empty included
    c->setNikeName("name");
    c->onClickCreate(nullptr);
    frames(4);
    if ((c = RoleCreateLayer::getInstance())) c->onClickReturn(nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    if (size < 1) return 0;
    RoleListSceneLayer::resetVisitsForTest();
    eng::Director::getInstance()->runWithScene(eng::Scene::create());
    const int visits = data[0] & 1 ? 2 : 1;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    for (int v = 0; v < visits; ++v) {
        std::string copy(body);  // exactly the body on the heap: a read past it is caught
        velmora_msgParse(0x1006, copy.data(), static_cast<long>(copy.size()));
        frames(12);  // past the 1 s slide
    }
    useCreation();
    if (RoleListSceneLayer* s = shownList()) {
        for (int slot = 0; slot < RoleListSceneLayer::kSlots; ++slot) {
            for (int tap = 0; tap < 2 && shownList() == s; ++tap) {
                s->onClickRole(s->getSlotButton(slot));
                frames(2);
                useCreation();
            }
        }
        if (shownList() == s) s->onClickDel(nullptr);
        if (shownList() == s) s->onClickNew(nullptr);
        useCreation();
        if (shownList() == s) s->onClickEnter(nullptr);
        frames(5);
    }
    NetManager::g_close();
    fuzzsupport::endInput();
    return 0;
}
