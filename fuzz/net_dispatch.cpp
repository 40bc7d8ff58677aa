// Random codes and bodies to the dispatcher, with a main role and a map scene in place so
// that the chat, team and map handlers run: no crash, no read past the body, nothing
// leaked once the world the input ran in is taken down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_protocal.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/PackageLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"

namespace {
// Lines of the allocation report other than its two headings: warnings and leaks.
bool g_counting = false;
int g_reportLines = 0;

// A fresh scene of map 1 with the main role and one NPC, as after entering the game: the
// map population (0x102A) is read only for the map shown, and a bound animation only goes
// on a role with a body. Roles autorelease themselves; the pool lets go of them at the reset.
GameScene* buildWorld() {
    auto* me = new VelmoraRole();
    me->roleId = 1;
    me->isMainRole = 1;
    me->initRoleAni();
    GlobalData::setMainRole(me);
    GameScene* scene = GameScene::create();
    scene->retain();
    scene->getMapLayer()->initWithParam(1, 1, 0, 0, nullptr, 0, 0, nullptr);
    auto* npc = new VelmoraNpcRole();
    npc->roleId = 2;
    npc->initRoleAni();
    scene->getRoleLayer()->addNpc(npc);
    scene->getRoleLayer()->setMe(me);
    return scene;
}

// Everything an input may have handed to a long-lived owner goes with that owner: the
// roles (names, titles, bubbles), the scene and any screen a message asked for, the
// world graph, the protocol tables, the inventory's grid list and a half-assembled round.
void takeWorldDown(GameScene* scene) {
    velmora_freePendingPkRound();
    PackageLayer::freePackageGrids();
    GlobalData::freeMainRole();
    scene->release();
    VelmoraWorld::destroyInstance();
    eng::Director::getInstance()->reset();
    velmora_protocal_deinit();
    velmora_protocal_init();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::setLogSink([](std::string_view line) {
        if (g_counting && line.rfind("-------------mem", 0) != 0) ++g_reportLines;
    });
    velmora_protocal_init();
    return 0;
}

// Input: the code (two bytes, big-endian), then the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto code = static_cast<unsigned short>((data[0] << 8) | data[1]);
    size_t len = size - 2;
    auto* body = static_cast<char*>(std::malloc(len ? len : 1));
    if (len) std::memcpy(body, data + 2, len);
    GameScene* scene = buildWorld();
    velmora_msgParse(code, body, static_cast<long>(len));
    std::free(body);
    takeWorldDown(scene);
    g_counting = true;
    g_reportLines = 0;
    velmora_showMemLeak();
    g_counting = false;
    if (g_reportLines != 0) std::abort();
    return 0;
}
