#pragma once
// A map scene with a loaded map (id 12, line 2) and the main role (id 1) on it, for the
// map-presence, battle, NPC and item tests; the Online form also connects to a loopback
// server that records what the client sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraRole.h"
#include "Net/NetManager.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/velmora_msgParse.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Ref.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"

namespace mapfixture {

constexpr int kMapId = 12;
constexpr int kLine = 2;
constexpr int kMeId = 1;

// Lets `allowed` blocks of the tracked allocator through, then fails every one, while
// installed; counts the blocks asked for.
struct FailingHeap {
    static inline int left = 0;
    static inline int asked = 0;
    static void* alloc(size_t n) {
        ++asked;
        return left-- > 0 ? std::malloc(n) : nullptr;
    }
    VelmoraHeapAlloc previous;
    explicit FailingHeap(int allowed) : previous(velmora_setHeapAllocator(&alloc)) {
        left = allowed;
        asked = 0;
    }
    ~FailingHeap() { velmora_setHeapAllocator(previous); }
    FailingHeap(const FailingHeap&) = delete;
    FailingHeap& operator=(const FailingHeap&) = delete;
};

inline int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}

// A tracked path of the given points, as the path search hands one over.
inline velmoraPointSt* trackedPath(const std::vector<velmoraPointSt>& points) {
    if (points.empty()) return nullptr;
    auto* p = static_cast<velmoraPointSt*>(VELMORA_MALLOC(static_cast<int>(points.size() * sizeof(velmoraPointSt))));
    for (size_t i = 0; i < points.size(); ++i) p[i] = points[i];
    return p;
}

// The path search the tests give the map: the points set here, whatever the query.
struct FakePaths {
    static inline std::vector<velmoraPointSt> next;
    static inline int calls = 0;
    static void search(bool, int, int, int, int, int* count, velmoraPointSt** points, bool) {
        ++calls;
        *count = static_cast<int>(next.size());
        *points = trackedPath(next);
    }
};

class OnMap : public ::testing::Test {
protected:
    void SetUp() override {
        me = new VelmoraRole;  // autoreleased; the global state keeps it
        me->isMainRole = 1;
        me->roleId = kMeId;
        me->mapId = kMapId;
        me->updatePosition(500, 500);
        GlobalData::setMainRole(me);
        GlobalData::setCurLine(kLine);
        scene = GameScene::create();
        scene->getMapLayer()->initWithParam(kMapId, 1005, 0, 0, nullptr, 0, 0, nullptr);
        scene->getRoleLayer()->setMe(me);
        FakePaths::next.clear();
        FakePaths::calls = 0;
        VelmoraMap::setPathFunction(&FakePaths::search);
    }
    void TearDown() override {
        VelmoraMap::setPathFunction(nullptr);
        velmora_freePendingPkRound();
        scene.reset();
        GlobalData::freeMainRole();
    }
    GameSceneRoleLayer* roles() const { return scene->getRoleLayer(); }
    // A player on the map, standing at (x, y).
    VelmoraRole* player(int id, int x, int y) {
        auto* r = new VelmoraRole;
        r->roleId = id;
        r->updatePosition(x, y);
        roles()->addRole(r);
        return r;
    }

    VelmoraRole* me = nullptr;
    eng::RefPtr<GameScene> scene;
};

class OnMapOnline : public OnMap {
protected:
    void SetUp() override {
        OnMap::SetUp();
        NetManager::g_connect("127.0.0.1", peer.port());
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        NetManager::g_close();
        OnMap::TearDown();
    }
    // Every frame sent from now until `n` have arrived (or the wait ends).
    std::vector<std::string> framesAfter(size_t before, size_t n) {
        peer.waitForFrames(before + n);
        auto all = peer.frames();
        return {all.begin() + static_cast<long>(std::min(before, all.size())), all.end()};
    }
    // What arrives in a short while: used where nothing should.
    size_t framesSettled() {
        support::pumpFor(150);
        return peer.frames().size();
    }
    LoopbackPeer peer;
};

// ---- battle bodies, as the server writes them ---------------------------------------------

using support::WireBytes;

inline std::string skill(int id, const std::string& name, int cost = 5) {
    return WireBytes().i32(id).str8(name).str8("icon").i32(cost);
}
inline std::string skills(const std::vector<std::string>& list) {
    WireBytes w;
    w.u8(static_cast<int>(list.size()));
    for (auto& s : list) w.raw(s);
    return w;
}
// One fighter of 0x1202; its three skill lists follow as count and entries.
inline std::string fighter(int roleId, int slot, const std::string& name, const std::vector<std::string>& skills1 = {},
                           const std::vector<std::string>& skills2 = {}, const std::vector<std::string>& skills3 = {}) {
    return WireBytes()
        .i32(roleId).u8(slot).str16("m01").str16("wing").u8(1).u8(2).u8(3).str32(name)
        .i32(8).i32(100).i32(90).i32(50).i32(40)
        .raw(skills(skills1)).raw(skills(skills2)).raw(skills(skills3));
}
struct BattleStart {
    int battleId = 900;
    int round = 3;
    int watch = 0;
    int ownSlot = 15;
    int line = kLine;
    std::vector<std::string> fighters;
    std::string body() const {
        WireBytes w;
        w.i32(4242).u8(line).i32(battleId).u8(round).u8(watch).u8(ownSlot).u8(static_cast<int>(fighters.size()));
        for (auto& f : fighters) w.raw(f);
        return w;
    }
};
inline std::string stateChange(int slot, int status, int hp, int mp) {
    return WireBytes().u8(0).u8(slot).i32(status).i32(hp).i32(mp);
}
inline std::string stateLeave(int slot) { return WireBytes().u8(1).u8(slot); }
inline std::string stateJoin(int slot, const std::string& name, const std::vector<std::string>& skills1 = {},
                             const std::vector<std::string>& skills2 = {}) {
    return WireBytes()
        .u8(2).u8(slot).str16("p01").str16("").u8(4).u8(5).u8(6).str32(name)
        .i32(0).i32(200).i32(150).i32(60).i32(30)
        .raw(skills(skills1)).raw(skills(skills2));
}
inline std::string states(const std::vector<std::string>& list) { return skills(list); }
inline std::string attack(int actor, const std::string& notice, int action, const std::string& skillName,
                          const std::vector<std::pair<int, int>>& targets, const std::vector<std::string>& after = {}) {
    WireBytes w;
    w.u8(actor).str8(notice).u8(action).str8(skillName).u8(static_cast<int>(targets.size()));
    for (auto& [pos, result] : targets) w.u8(pos).u8(result);
    return w.raw(states(after));
}
inline std::string attacks(const std::vector<std::string>& list) { return skills(list); }
// 0x1206.
inline std::string round(int battleId, int roundNo, const std::vector<std::string>& pre,
                         const std::vector<std::string>& acts, const std::vector<std::string>& post, int over) {
    return WireBytes().i32(battleId).u8(roundNo).raw(states(pre)).raw(attacks(acts)).raw(states(post)).u8(over);
}
// 0x1218.
inline std::string roundHeader(int battleId, int roundNo, const std::vector<std::string>& pre,
                               const std::vector<std::string>& post, int over) {
    return WireBytes().i32(battleId).u8(roundNo).raw(states(pre)).raw(states(post)).u8(over);
}
// 0x121A.
inline std::string roundPart(int battleId, int roundNo, int announced, const std::vector<std::string>& acts) {
    return WireBytes().i32(battleId).u8(roundNo).u8(announced).raw(attacks(acts));
}

} // namespace mapfixture

class MapBattleHandlers : public mapfixture::OnMap {};
class MapBattleHandlersOnline : public mapfixture::OnMapOnline {};
