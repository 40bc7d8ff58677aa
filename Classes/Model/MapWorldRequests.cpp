#include "Model/MapWorldRequests.h"

#include "eng/Director.h"
#include "eng/Log.h"

namespace {
MapWorldRequests defaults() {
    MapWorldRequests r;
    r.position = [](int32_t roleId, int32_t x, int32_t y) {
        eng::log("0x1101 not sent (role %d at %d,%d): no sender in this client yet", roleId, x, y);
        return -1;
    };
    r.stepReport = [](int32_t mapId, int8_t line, int32_t roleId) {
        eng::log("0x110D not sent (map %d line %d role %d): no sender in this client yet", mapId, line, roleId);
        return -1;
    };
    r.talkToNpc = [](int32_t ownRoleId, int32_t npcId) {
        eng::log("0x1301 not sent (role %d, NPC %d): no sender in this client yet", ownRoleId, npcId);
        return -1;
    };
    r.roleInfo = [](int32_t target, int32_t own, int32_t kind) {
        eng::log("0x1501 not sent (%d, %d, %d): no sender in this client yet", target, own, kind);
        return -1;
    };
    r.chooseNpc = [](const NpcChoice& choice) {
        eng::log("NPC list of %zu entries not shown: no list window in this client yet", choice.entries.size());
    };
    return r;
}

MapWorldRequests& instance() {
    static MapWorldRequests r = [] {
        eng::Director::addResetHook([] { resetMapWorldRequests(); });
        return defaults();
    }();
    return r;
}
} // namespace

MapWorldRequests& mapWorldRequests() { return instance(); }

void resetMapWorldRequests() { instance() = defaults(); }
