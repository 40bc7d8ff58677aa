// What the broadcast of other roles' moves (0x1102) costs: 50 entries applied to a map of
// 200 roles, each walk found by a path search of 5 points (team followers' paths shortened),
// beside decoding and freeing the same body alone.
#include <benchmark/benchmark.h>

#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_map.h"
#include "Net/velmora_msgParse.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Ref.h"

namespace {
constexpr int kMapId = 12;
constexpr int kLine = 2;
constexpr int kRoles = 200;
constexpr int kEntries = 50;

struct QuietLog {
    QuietLog() { eng::setLogSink([](std::string_view) {}); }
    ~QuietLog() { eng::setLogSink(nullptr); }
};

// Five points from the start to the target.
void fivePoints(bool, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points, bool) {
    auto* p = static_cast<velmoraPointSt*>(VELMORA_MALLOC(5 * static_cast<int>(sizeof(velmoraPointSt))));
    *count = p ? 5 : 0;
    *points = p;
    for (int i = 0; p && i < 5; ++i) p[i] = {x0 + (x1 - x0) * (i + 1) / 5, y0 + (y1 - y0) * (i + 1) / 5};
}

void put(std::string& s, const char* fmt, int a) {
    char b[4];
    int n = pack(b, fmt, a);
    s.append(b, static_cast<size_t>(n));
}

// 50 entries for roles 1000..1049, each walking 600 px away from where it stands; every
// fifth follows a leader two places behind.
std::string broadcast() {
    std::string s;
    put(s, ">i", kMapId);
    put(s, ">b", kLine);
    put(s, ">b", kEntries);
    for (int i = 0; i < kEntries; ++i) {
        put(s, ">i", 1000 + i);
        put(s, ">h", 3);
        s += "m01";
        put(s, ">h", 4);
        s += "wing";
        put(s, ">B", 9);
        put(s, ">B", 8);
        put(s, ">B", 7);
        put(s, ">I", i % 5 == 0 ? 2 : 0);
        put(s, ">b", i % 5 == 0 ? 2 : 0);
        put(s, ">i", 700 + i);
        put(s, ">i", 100 + i);
    }
    return s;
}

// The map scene with the main role and 200 players standing at (100 + i, 100).
struct World {
    eng::RefPtr<GameScene> scene;
    World() {
        auto* me = new VelmoraRole;
        me->roleId = 1;
        me->isMainRole = 1;
        GlobalData::setMainRole(me);
        GlobalData::setCurLine(kLine);
        scene = GameScene::create();
        scene->getMapLayer()->initWithParam(kMapId, 1, 0, 0, nullptr, 0, 0, nullptr);
        scene->getRoleLayer()->setMe(me);
        for (int i = 0; i < kRoles; ++i) {
            auto* r = new VelmoraRole;
            r->roleId = 1000 + i;
            r->updatePosition(100 + i, 100);
            scene->getRoleLayer()->addRole(r);
        }
        VelmoraMap::setPathFunction(&fivePoints);
    }
    ~World() {
        VelmoraMap::setPathFunction(nullptr);
        scene.reset();
        GlobalData::freeMainRole();
        eng::Director::getInstance()->reset();
    }
};

void BM_MapBroadcastApply(benchmark::State& state) {
    QuietLog quiet;
    World world;
    const std::string body = broadcast();
    for (auto _ : state) velmora_msgParse(0x1102, body.data(), static_cast<long>(body.size()));
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_MapBroadcastApply);

// The baseline: the same body decoded and freed, with the same map shown.
void BM_MapBroadcastDecodeOnly(benchmark::State& state) {
    QuietLog quiet;
    World world;
    const std::string body = broadcast();
    for (auto _ : state) {
        Velmora_Protocal_2_2 rec{};
        velmora_receive_2_2(body.data(), static_cast<long>(body.size()), &rec);
        benchmark::DoNotOptimize(rec.entries);
        velmora_clear_2_2(&rec);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_MapBroadcastDecodeOnly);
} // namespace
