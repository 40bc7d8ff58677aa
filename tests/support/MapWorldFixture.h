#pragma once
// The map world on the generated test maps: a running map scene, roles made the way the
// enter-game handler makes them, and recorders in place of the requests whose senders
// live with other message families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/GlobalData.h"
#include "Model/MapWorldRequests.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/Scene.h"
#include "support/EnterGameBody.h"

namespace support {

// One request the map world made, with its values in call order.
struct Request {
    std::string what;  // "0x1101", "0x110D", "0x1301", "0x1501"
    std::vector<int> values;
    bool operator==(const Request&) const = default;
};

inline void PrintTo(const Request& r, std::ostream* os) {
    *os << r.what;
    for (int v : r.values) *os << " " << v;
}

class MapWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!useGeneratedResources()) GTEST_SKIP() << "no generated maps and animations in this build";
        MapWorldRequests& r = mapWorldRequests();
        r.position = [this](int32_t id, int32_t x, int32_t y) { return note("0x1101", {id, x, y}); };
        r.stepReport = [this](int32_t map, int8_t line, int32_t id) { return note("0x110D", {map, line, id}); };
        r.talkToNpc = [this](int32_t own, int32_t npc) { return note("0x1301", {own, npc}); };
        r.roleInfo = [this](int32_t target, int32_t own, int32_t kind) { return note("0x1501", {target, own, kind}); };
        r.chooseNpc = [this](const NpcChoice& c) { choices.push_back(c); };
    }
    void TearDown() override {
        GlobalData::freeMainRole();
        if (VelmoraWorld::hasInstance()) VelmoraWorld::destroyInstance();
        VelmoraRole::tracking = false;
        VelmoraRole::trackingRoleId = -1;
        resetMapWorldRequests();
        scene = nullptr;
    }

    // The requests of one kind, in order.
    std::vector<Request> only(const std::string& what) const {
        std::vector<Request> out;
        for (const Request& r : requests)
            if (r.what == what) out.push_back(r);
        return out;
    }

    int note(const char* what, std::vector<int> values) {
        requests.push_back({what, std::move(values)});
        return 0;
    }

    // A map scene on the generated map, running.
    GameScene* enterMap(int mapId, int resId, int flip = 0) {
        scene = GameScene::create();
        scene->getMapLayer()->initWithParam(mapId, resId, flip, 0, getStringCopy("test map"), 0, 0, nullptr);
        eng::Director* d = eng::Director::getInstance();
        if (d->getRunningScene()) d->replaceScene(scene->getScene());
        else d->runWithScene(scene->getScene());
        eng::headless::step();
        return scene.get();
    }

    // A role filled as the enter-game handler fills one, animated and standing.
    template <class Role = VelmoraRole>
    static Role* role(int id, int x, int y, const char* look = "xzn", const char* name = "", const char* title = "") {
        auto* r = new Role;  // autoreleased
        r->roleId = id;
        r->updatePosition(x, y);
        r->lookType = getStringCopy(look);
        if (*name) r->setRoleName(getStringCopy(name), static_cast<int>(std::string(name).size()));
        if (*title) r->setChenhao(getStringCopy(title), static_cast<int>(std::string(title).size()));
        r->initRoleAni();
        return r;
    }

    // The main role on the scene's role layer.
    VelmoraRole* addMe(int id, int x, int y) {
        VelmoraRole* me = role(id, x, y, "xzn", "me", "");
        me->isMainRole = 1;
        me->mapId = scene->getMapLayer()->getMapId();
        me->initRoleInMap();
        GlobalData::setMainRole(me);
        scene->getMapLayer()->setViewPos(x, y);
        me->stand();
        scene->getRoleLayer()->setMe(me);
        return me;
    }

    VelmoraNpcRole* addNpc(int id, int x, int y, const char* name = "npc", int task = 0) {
        auto* npc = role<VelmoraNpcRole>(id, x, y, "npc_elder", name);
        npc->taskState = task;
        npc->stand();
        scene->getRoleLayer()->addNpc(npc);
        return npc;
    }

    VelmoraRole* addPlayer(int id, int x, int y) {
        VelmoraRole* p = role(id, x, y, "xzv", "other");
        p->stand();
        scene->getRoleLayer()->addRole(p);
        return p;
    }

    // Loads a world graph from a 0x105C body.
    static int loadGraph(const std::string& body) {
        return VelmoraWorld::getInstance()->loadWorldPath(body.data(), static_cast<long>(body.size()));
    }

    eng::RefPtr<GameScene> scene;
    std::vector<Request> requests;
    std::vector<NpcChoice> choices;
};

} // namespace support
