// One frame of the map scene on the generated map 9001 with the minimap window open and a
// target across the maze quarter: the role standing (the route drawn from the last search)
// and walking (a fresh search every frame, since the role's point changes). One frame is
// one eng::headless::step of 1/60 s. Counter: searches, path searches per frame. Run it
// beside BM_MapSceneFrame/1 for the frame without the window.
#include <benchmark/benchmark.h>

#include <string>

#include "Common/GlobalData.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraRole.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/MinimapLayer.h"
#include "Scene/MinimapScene.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"

namespace {

// Every search of the map, counted and answered by the grid's own search.
long g_searches = 0;
VelmoraMap* g_map = nullptr;
void countedSearch(bool canFly, int x0, int y0, int x1, int y1, int* count, velmoraPointSt** points, bool withStart) {
    ++g_searches;
    VelmoraMap::setPathFunction(nullptr);
    g_map->findPath(canFly, x0, y0, x1, y1, count, points, withStart);
    VelmoraMap::setPathFunction(&countedSearch);
}

constexpr int kStartX = 400, kStartY = 600;        // left of the maze
constexpr float kTargetX = 1530, kTargetY = 1130;  // its far corner
constexpr float kScale = 680.0f / 1600;

// From the start toward the target, as a tap on the minimap asks it.
void walkAcross(VelmoraRole* me, MinimapLayer* minimap) {
    me->stopMove();
    me->updatePosition(kStartX, kStartY);
    minimap->onTouchEnd(eng::Vec2(kTargetX * kScale, (1200 - kTargetY) * kScale));
}

void BM_MinimapFrame(benchmark::State& state, bool walking) {
#ifdef VELMORA_PLACEHOLDERS
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#else
    state.SkipWithError("no generated map in this build");
    return;
#endif
    GameScene* scene = GameScene::create();
    scene->getMapLayer()->initWithParam(9001, 9001, 0, 0, getStringCopy("bench"), 0, 0, nullptr);
    eng::Director::getInstance()->runWithScene(scene->getScene());
    auto* me = new VelmoraRole;  // autoreleased
    me->roleId = 1;
    me->isMainRole = 1;
    me->updatePosition(kStartX, kStartY);
    me->lookType = getStringCopy("xzn");
    me->initRoleAni();
    me->stand();
    GlobalData::setMainRole(me);
    scene->getMapLayer()->setViewPos(kStartX, kStartY);
    scene->getRoleLayer()->setMe(me);
    eng::headless::step();
    MinimapScene* window = MinimapScene::create(scene->getMapLayer()->getMap());
    auto finish = [] {
        VelmoraMap::setPathFunction(nullptr);
        g_map = nullptr;
        GlobalData::freeMainRole();
        eng::Director::getInstance()->reset();
    };
    if (!window) {
        state.SkipWithError("no minimap");
        finish();
        return;
    }
    eng::Director::getInstance()->getRunningScene()->addChild(window, 0);
    g_map = scene->getMapLayer()->getMap();
    VelmoraMap::setPathFunction(&countedSearch);
    walkAcross(me, window->getMinimap());
    if (!me->isMoving()) {
        state.SkipWithError("no path across the maze");
        finish();
        return;
    }
    if (!walking) me->stopMove();
    eng::headless::stepFrames(2);
    g_searches = 0;
    for (auto _ : state) {
        eng::headless::step(1.0f / 60);
        if (walking && !me->isMoving()) {
            state.PauseTiming();
            const long kept = g_searches;
            walkAcross(me, window->getMinimap());
            g_searches = kept;
            state.ResumeTiming();
        }
    }
    state.counters["searches"] =
        benchmark::Counter(static_cast<double>(g_searches), benchmark::Counter::kAvgIterations);
    finish();
}

} // namespace

BENCHMARK_CAPTURE(BM_MinimapFrame, standing, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MinimapFrame, walking, true)->Unit(benchmark::kMillisecond);
