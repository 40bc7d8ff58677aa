// The inventory with a full grid list (11 worn items and 60 in the bag): a 71-record grid
// update through the dispatcher while the bag is open, then one frame, against opening the
// bag by its script function over the same list, its first frame, then closing it, in the
// same run. An update refreshes the open panel in place, so it should cost no more than an
// opening.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSupport.h"
#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_msgParse.h"
#include "Scene/PackageLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/TlvPacker.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "support/WireBytes.h"

namespace {
using support::WireBytes;

// 11 slots and 60 bag cells, every one occupied, with a short description.
std::string fullList() {
    WireBytes w;
    w.u16(71);
    auto add = [&](int id) { w.u16(id).u16(3).u16(0x1C).u16(id % 64 + 1).str16("item description").u16(1); };
    for (int i = 0; i <= 10; ++i) add(i);
    for (int k = 0; k < 60; ++k) add(100 + k);
    return w;
}

struct World {
    World() {
        benchsupport::stderrToAFile();
#ifdef VELMORA_PLACEHOLDERS
        eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
#endif
        eng::Director::getInstance()->runWithScene(eng::Scene::create());
        auto* me = new VelmoraRole;  // autoreleased; the global state keeps it
        me->roleId = 1;
        me->isMainRole = 1;
        me->lookType = getStringCopy("xzn");
        GlobalData::setMainRole(me);
        list = fullList();
        velmora_msgParse(0x1402, list.data(), static_cast<long>(list.size()));
        int len = 0;
        char* s = TlvPacker::pack({new Tlv_callFunCode(0x10002, 0, 0, 0, 0, 0)}, &len);
        openScript.assign(s, static_cast<size_t>(len));
        VELMORA_FREE(s);
        eng::headless::step();
    }
    ~World() {
        if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
        PackageLayer::freePackageGrids();
        GlobalData::freeMainRole();
        eng::headless::step();
    }
    std::string list, openScript;
};

World& world() {
    static World w;
    return w;
}

void BM_BagOpen(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        start_svrctrl(w.openScript.data(), static_cast<long>(w.openScript.size()));
        eng::headless::step();
        PackageLayer* p = PackageLayer::getInstance();
        if (!p) {
            state.SkipWithError("the bag did not open");
            return;
        }
        p->removeFromParent();
    }
    eng::headless::step();
}
BENCHMARK(BM_BagOpen)->Unit(benchmark::kMicrosecond);

void BM_BagRefresh(benchmark::State& state) {
    World& w = world();
    start_svrctrl(w.openScript.data(), static_cast<long>(w.openScript.size()));
    eng::headless::step();
    if (!PackageLayer::getInstance()) {
        state.SkipWithError("the bag did not open");
        return;
    }
    for (auto _ : state) {
        velmora_msgParse(0x1402, w.list.data(), static_cast<long>(w.list.size()));
        eng::headless::step();
    }
    if (PackageLayer* p = PackageLayer::getInstance()) p->removeFromParent();
    eng::headless::step();
}
BENCHMARK(BM_BagRefresh)->Unit(benchmark::kMicrosecond);
} // namespace
