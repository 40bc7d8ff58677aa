// Sequences of map and battle messages through the dispatcher, on a map with the main role,
// so that battles, parted rounds and roles carry their state from one message to the next:
// no crash, and nothing tracked left once the world (pending round included) is taken down.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalData.h"
#include "FuzzSupport.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/velmora_msgParse.h"
#include "Net/velmora_protocal.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/PackageLayer.h"
#include "Util/velmora_mem.h"

namespace {
// The codes of these messages, picked by a byte of the input.
constexpr unsigned short kCodes[] = {0x1102, 0x1104, 0x110C, 0x1202, 0x1206, 0x120A,
                                     0x1216, 0x1218, 0x121A, 0x131C, 0x1402};

// A path of three points toward the target, so that moves and team lines are exercised.
void threePoints(bool, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points, bool) {
    auto* p = static_cast<velmoraPointSt*>(VELMORA_MALLOC(3 * static_cast<int>(sizeof(velmoraPointSt))));
    *count = p ? 3 : 0;
    *points = p;
    if (!p) return;
    int64_t mx = (int64_t{x0} + x1) / 2, my = (int64_t{y0} + y1) / 2;
    p[0] = {static_cast<int32_t>(mx), static_cast<int32_t>(y0)};
    p[1] = {static_cast<int32_t>(mx), static_cast<int32_t>(my)};
    p[2] = {x1, y1};
}

GameScene* buildWorld() {
    GlobalData::setCurLine(2);
    auto* me = new VelmoraRole();
    me->roleId = 1;
    me->isMainRole = 1;
    GlobalData::setMainRole(me);
    GameScene* scene = GameScene::create();
    scene->retain();
    scene->getMapLayer()->initWithParam(12, 1, 0, 0, nullptr, 0, 0, nullptr);
    auto* npc = new VelmoraNpcRole();
    npc->roleId = 2;
    scene->getRoleLayer()->addNpc(npc);
    scene->getRoleLayer()->setMe(me);
    return scene;
}

void takeWorldDown(GameScene* scene) {
    velmora_freePendingPkRound();
    PackageLayer::freePackageGrids();
    GlobalData::freeMainRole();
    scene->release();
    velmora_protocal_deinit();
    velmora_protocal_init();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velmora_protocal_init();
    VelmoraMap::setPathFunction(&threePoints);
    return 0;
}

// Input: messages one after another, each a code byte (an index into the codes above), a
// 16-bit big-endian body length and the body (cut at the end of the input).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    GameScene* scene = buildWorld();
    size_t pos = 0;
    while (pos + 3 <= size) {
        unsigned short code = kCodes[data[pos] % std::size(kCodes)];
        size_t len = (static_cast<size_t>(data[pos + 1]) << 8) | data[pos + 2];
        pos += 3;
        if (len > size - pos) len = size - pos;
        auto* body = static_cast<char*>(std::malloc(len ? len : 1));
        if (len) std::memcpy(body, data + pos, len);
        velmora_msgParse(code, body, static_cast<long>(len));
        std::free(body);
        pos += len;
    }
    takeWorldDown(scene);
    fuzzsupport::endInput();
    return 0;
}
