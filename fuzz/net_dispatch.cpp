// Random codes and bodies to the dispatcher, with a main role and a map scene in place so
// that the chat and team handlers run: no crash, no read past the body, nothing leaked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/velmora_msgParse.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// Lines of the allocation report other than its two headings: warnings and leaks.
bool g_counting = false;
int g_reportLines = 0;
VelmoraRole* g_roles[2];
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    eng::setLogSink([](std::string_view line) {
        if (g_counting && line.rfind("-------------mem", 0) != 0) ++g_reportLines;
    });
    auto* me = new VelmoraRole();
    me->roleId = 1;
    GlobalData::setMainRole(me);
    GameScene* scene = GameScene::create();
    scene->retain();
    auto* npc = new VelmoraNpcRole();
    npc->roleId = 2;
    scene->getRoleLayer()->addNpc(npc);
    scene->getRoleLayer()->addRole(me);
    g_roles[0] = me;
    g_roles[1] = npc;
    return 0;
}

// Input: the code (two bytes, big-endian), then the body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    auto code = static_cast<unsigned short>((data[0] << 8) | data[1]);
    size_t len = size - 2;
    auto* body = static_cast<char*>(std::malloc(len ? len : 1));
    if (len) std::memcpy(body, data + 2, len);
    velmora_msgParse(code, body, static_cast<long>(len));
    std::free(body);
    // Every tracked block that a handler made must have been freed or handed on to an
    // owner that frees it. What lives on by design is let go first: the speakers' bubbles
    // and the world graph (made by 0x1710), a registered object.
    for (VelmoraRole* r : g_roles) {
        velmora_freeEx(r->chatText, "fuzz/net_dispatch", __LINE__);
        r->chatText = nullptr;
        r->chatTextLen = 0;
    }
    VelmoraWorld::destroyInstance();
    g_counting = true;
    g_reportLines = 0;
    velmora_showMemLeak();
    g_counting = false;
    if (g_reportLines != 0) std::abort();
    return 0;
}
