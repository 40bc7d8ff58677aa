// One frame of the map scene on the generated map 9002: the main role alone, and with 299
// other players walking inside the culling box (each given a new point when it arrives)
// and 20 NPCs. One frame is one eng::headless::step of 1/60 s: the move loops, the role
// placement, the visit and the drawing records. The status display is up in full over the
// map: its server-described button row, bars at their percents, labels and chat strip.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "support/StatusTree.h"

namespace {

VelmoraRole* makeRole(VelmoraRole* r, int id, int x, int y, const char* look, const char* name) {
    r->roleId = id;
    r->updatePosition(x, y);
    r->lookType = getStringCopy(look);
    r->setRoleName(getStringCopy(name), static_cast<int>(std::string(name).size()));
    r->initRoleAni();
    r->stand();
    return r;
}

void walkSomewhere(VelmoraRole* r, std::mt19937& rng) {
    auto* p = static_cast<velmoraPointSt*>(VELMORA_MALLOC(sizeof(velmoraPointSt)));
    p->x = 1500 - 400 + static_cast<int>(rng() % 800);
    p->y = 1000 - 220 + static_cast<int>(rng() % 440);
    r->move(1, p);
}

void BM_MapSceneFrame(benchmark::State& state) {
#ifdef VELMORA_PLACEHOLDERS
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#else
    state.SkipWithError("no generated map in this build");
    return;
#endif
    const int players = static_cast<int>(state.range(0));
    support::installStatusTree();
    GlobalData::setBasicInfo(Velmora_Protocal_1_7{0, {80, 60, 45}, 1, {70, 50, 30}});
    GameScene* scene = GameScene::create();
    scene->getMapLayer()->initWithParam(9002, 9002, 0, 0, getStringCopy("bench"), 0, 0, nullptr);
    eng::Director::getInstance()->runWithScene(scene->getScene());
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    auto* me = makeRole(new VelmoraRole, 1, 1500, 1000, "xzn", "me");
    me->isMainRole = 1;
    GlobalData::setMainRole(me);
    scene->getMapLayer()->setViewPos(1500, 1000);
    roles->setMe(me);
    std::mt19937 rng(7);
    std::vector<VelmoraRole*> walkers;
    for (int i = 1; i < players; ++i) {
        VelmoraRole* r = makeRole(new VelmoraRole, 100 + i, 1100 + static_cast<int>(rng() % 800),
                                  780 + static_cast<int>(rng() % 440), i % 2 ? "xzv" : "rzn", "walker");
        roles->addRole(r);
        walkSomewhere(r, rng);
        walkers.push_back(r);
    }
    if (players > 1)
        for (int i = 0; i < 20; ++i) {
            auto* npc = new VelmoraNpcRole;
            makeRole(npc, 5000 + i, 1100 + 40 * i, 900, "npc_elder", "npc");
            roles->addNpc(npc);
        }
    eng::headless::step();
    // The first tick of the status display fills its labels.
    eng::headless::advance(1.05f);
    for (auto _ : state) {
        eng::headless::step(1.0f / 60);
        state.PauseTiming();
        for (VelmoraRole* r : walkers)
            if (!r->isMoving()) walkSomewhere(r, rng);
        state.ResumeTiming();
    }
    state.counters["roles"] = static_cast<double>(roles->getChildrenCount());
    GlobalData::freeMainRole();
    GlobalData::setBasicInfo(Velmora_Protocal_1_7{});
    eng::Director::getInstance()->reset();
    velmora_setRootNode(nullptr);
}

} // namespace

BENCHMARK(BM_MapSceneFrame)->Arg(1)->Arg(300)->Unit(benchmark::kMillisecond);
