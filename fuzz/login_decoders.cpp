// Every family-1 decoder on arbitrary bodies (the first byte picks the decoder): no read past
// the body, no large allocation from a count, nothing left to free after clearing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Net/velmora_login.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Tlv/Tlv_Node.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Ref.h"

namespace {
// The map population is read only for the map shown: a map scene of map 1 is up during
// each input, and gone before its report.
eng::RefPtr<GameScene> makeMapScene() {
    eng::RefPtr<GameScene> scene(GameScene::create());
    scene->getMapLayer()->initWithParam(1, 1, 0, 0, nullptr, 0, 0, nullptr);
    eng::AutoreleasePool::instance().drain();
    return scene;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    eng::LogCapture quiet;
    eng::RefPtr<GameScene> scene = makeMapScene();
    size_t len = size - 1;
    auto* body = static_cast<char*>(std::malloc(len ? len : 1));
    if (len) std::memcpy(body, data + 1, len);
    long n = static_cast<long>(len);
    switch (data[0] % 11) {
    case 0: { Velmora_Protocal_1_1 r; if (velmora_receive_1_1(body, n, &r) == 0) velmora_clear_1_1(&r); break; }
    case 1: {
        auto* r = static_cast<Velmora_Protocal_1_3*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_1_3)));
        if (velmora_receive_1_3(body, n, r) == 0) velmora_free_1_3(r);
        else VELMORA_FREE(r);
        break;
    }
    case 2: { Velmora_Protocal_1_11 r; if (velmora_receive_1_11(body, n, &r) == 0) velmora_clear_1_11(&r); break; }
    case 3: { Velmora_Protocal_1_18 r; if (velmora_receive_1_18(body, n, &r) == 0) velmora_clear_1_18(&r); break; }
    case 4: { Velmora_Protocal_1_21 r; if (velmora_receive_1_21(body, n, &r) == 0) velmora_clear_1_21(&r); break; }
    case 5: { Velmora_Protocal_1_42 r; if (velmora_receive_1_42(body, n, &r) == 0) VELMORA_FREE(r.type); break; }
    case 6: velmora_receive_serverlist(body, n); break;
    case 7: velmora_receive_1_6(body, n); velmora_quickstart_deinit(); break;
    case 8: velmora_receive_1_7(body, n); break;
    case 9: velmora_receive_1_40(body, n); break;
    default: velmora_receive_1_41(body, n); velmora_setRootNode(nullptr); break;
    }
    std::free(body);
    scene = nullptr;
    eng::AutoreleasePool::instance().drain();
    quiet.clear();
    velmora_showMemLeak();
    if (quiet.lines().size() != 2) std::abort();
    return 0;
}
