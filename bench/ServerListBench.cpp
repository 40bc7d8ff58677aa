// The server list screen with 32767 servers beside the same with 100, in the same run:
// built, drawn and scrolled from the first row to the last in 30 frames, then left. The
// table reuses its cells, so the two should cost about the same. The list is the input,
// not the screen: it is made once, and taken back from the screen before it leaves; its
// release (every entry's strings through the allocation tracker), which grows with the
// list, is measured apart.
#include <benchmark/benchmark.h>

#include <string>

#include "Net/ServerListInfo.h"
#include "Scene/ServerListSceneLayer.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Scene.h"
#include "gui/QNTableView.h"

namespace {

void setUp() {
    static bool once = [] {
        eng::setLogSink([](std::string_view) {});
        VisibleRect::reset();
        eng::Director::getInstance()->runWithScene(eng::Scene::create());
        return true;
    }();
    (void)once;
}

ServerListInfo* listOf(int n) {
    auto* list = static_cast<ServerListInfo*>(VELMORA_MALLOC(sizeof(ServerListInfo)));
    list->count = static_cast<int16_t>(n);
    list->entries = static_cast<ServerInfo*>(VELMORA_MALLOC(static_cast<int>(sizeof(ServerInfo)) * n));
    for (int i = 0; i < n; ++i) {
        std::string name = "server " + std::to_string(i);
        list->entries[i] = {i, getStringCopy(name.c_str()), getStringCopy("127.0.0.1"), 9000, i % 3,
                            static_cast<int8_t>(i % 4 - 1), getStringCopy("closed")};
    }
    return list;
}

void BM_ServerListBuildAndScroll(benchmark::State& state) {
    setUp();
    const int n = static_cast<int>(state.range(0));
    ServerListInfo* list = listOf(n);
    eng::Director* d = eng::Director::getInstance();
    for (auto _ : state) {
        d->replaceScene(ServerListSceneLayer::scene(list));
        d->step(1.0f / 60);
        auto* s = dynamic_cast<ServerListSceneLayer*>(d->getRunningScene()->getChildByTag(ServerListSceneLayer::kTag));
        if (!s || !s->getTable()) {
            state.SkipWithError("no server list");
            break;
        }
        QNTableView* t = s->getTable();
        const float top = t->minContainerOffset().y;  // the first row shown
        for (int f = 1; f <= 30; ++f) {
            t->setContentOffset(eng::Vec2(0, top - top * static_cast<float>(f) / 30));
            d->step(1.0f / 60);
        }
        benchmark::DoNotOptimize(t->liveCells().size());
        s->setServerListData(nullptr);  // kept for the next round
        d->replaceScene(eng::Scene::create());
        d->step(1.0f / 60);
    }
    velmora_freeServerList(list);
    state.counters["servers"] = static_cast<double>(n);
}
BENCHMARK(BM_ServerListBuildAndScroll)->Arg(100)->Arg(32767)->Unit(benchmark::kMillisecond);

// What leaving costs on top: the screen frees the list it owns.
void BM_ServerListLeaveFreesTheList(benchmark::State& state) {
    setUp();
    const int n = static_cast<int>(state.range(0));
    eng::Director* d = eng::Director::getInstance();
    for (auto _ : state) {
        state.PauseTiming();
        d->replaceScene(ServerListSceneLayer::scene(listOf(n)));
        d->step(1.0f / 60);
        state.ResumeTiming();
        d->replaceScene(eng::Scene::create());
        d->step(1.0f / 60);
    }
    state.counters["servers"] = static_cast<double>(n);
}
BENCHMARK(BM_ServerListLeaveFreesTheList)->Arg(100)->Arg(32767)->Unit(benchmark::kMillisecond);

} // namespace
