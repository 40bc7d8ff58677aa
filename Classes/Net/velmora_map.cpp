/*
 * Keeps the other roles and the NPCs of the shown map in step with the server, and sends position
 * reports and questions about roles. The router at the end picks a handler, which has the body
 * decoded into a record on its stack, applies it to the scene's role layer and clears the record.
 * Texts that a role takes over are nulled in the record first, so that the clear frees just what
 * was left behind. Moves and area updates are bound to the map and line shown and are refused for
 * another place before their lists are read.
 */
#include "Net/velmora_map.h"

#include <cmath>
#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraMap.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Net/velmora_battleHandlers.h"
#include "Net/velmora_counted.h"
#include "Net/velmora_login.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// The map shown, when the scene has its role layer, its map layer and a map in it.
VelmoraMap* loadedMap() {
    GameScene* scene = GameScene::curGameScene;
    if (!scene || !scene->getRoleLayer() || !scene->getMapLayer()) return nullptr;
    return scene->getMapLayer()->getMap();
}

// Each text follows its own 16-bit length, which is needed only while reading, so the lengths stay
// in locals. With both texts empty an entry takes 4+2+2+3+4+1+4+4 = 24 bytes, which is
// kMoveInfoWireSize.
bool readMoveInfo(VelmoraReader& in, Velmora_MoveInfo& e) {
    int16_t lookLen = 0, overlayLen = 0;
    return in.read<">ihphpBBBIbii">(&e.roleId, &lookLen, &e.look, &overlayLen, &e.overlayLook, &e.r, &e.g, &e.b,
                   &e.state, &e.teamStep, &e.x, &e.y);
}

// These small readers and empty free functions give plain values the same shape as entries that
// own texts, so the counted-list helpers can treat all lists alike.
bool readId(VelmoraReader& in, int32_t& id) { return in.read<">i">(&id); }
void freeNothing(int32_t&) {}
bool readRoleState(VelmoraReader& in, Velmora_RoleState& s) { return in.read<">iI">(&s.roleId, &s.state); }
void freeRoleState(Velmora_RoleState&) {}

// The header of 0x1102 and 0x110C: refused for another map or line.
bool readPlaceHeader(VelmoraReader& in, const char* what, int32_t& mapId, int8_t& line, int8_t& count) {
    // The count read here belongs to the first list of the message: the moves in 0x1102, the
    // departed roles in 0x110C. Callers test isSceneMapReady() first, because the scene and its
    // map layer are used below without a check.
    if (!in.read<">ibb">(&mapId, &line, &count)) return false;
    int shown = GameScene::curGameScene->getMapLayer()->getMapId();
    if (mapId == shown && line == GlobalData::getCurLine()) return true;
    eng::log("%s dropped: map %d line %d, shown map %d line %d", what, mapId, line, shown, GlobalData::getCurLine());
    // Failing the reader makes a message for another place end like a malformed one, so the
    // caller's && chain stops before the first list.
    return in.fail();
}

// The squares are formed in double because a difference of two 32-bit coordinates can reach about
// 2^32, whose square does not fit in int64_t. The fraction is cut off: (3, 4) gives 5 and (1, 1)
// gives 1, so the result is 0 only when both differences are 0.
int64_t truncatedDistance(int64_t dx, int64_t dy) {
    return static_cast<int64_t>(std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) +
                                          static_cast<double>(dy) * static_cast<double>(dy)));
}

// The point r pixels back from `to` towards `from` on a segment of length seg (r <= seg).
velmoraPointSt pointBefore(const velmoraPointSt& to, int64_t fromX, int64_t fromY, int64_t r, int64_t seg) {
    // seg must not be 0. From (0, 0) to (100, 0) with r 30 and seg 100 the result is (70, 0); with
    // r equal to seg it is exactly the starting point.
    return {static_cast<int32_t>(to.x - ((to.x - fromX) * r) / seg),
            static_cast<int32_t>(to.y - ((to.y - fromY) * r) / seg)};
}

// ---- handlers -------------------------------------------------------------------------------

// 0x1102: unknown roles are added without name and title and asked about; known ones walk.
void movesOfOthers(const char* body, long len) {
    VelmoraRole* me = GlobalData::getMainRole();
    VelmoraMap* map = loadedMap();
    if (!me || !map) return;
    Velmora_Protocal_2_2 rec{};
    if (velmora_receive_2_2(body, len, &rec) != 0) return;
    GameSceneRoleLayer* roles = GameScene::curGameScene->getRoleLayer();
    for (int i = 0; i < rec.count && rec.entries; ++i) {
        Velmora_MoveInfo& e = rec.entries[i];
        VelmoraRole* role = roles->getRoleById(e.roleId);
        if (!role) {
            roles->addRole(e.roleId, e.x, e.y, e.look, nullptr, 0, nullptr, 0, e.state, e.overlayLook, e.r, e.g, e.b);
            // The new role now owns both texts; without the nulling, the clear at the end would
            // free them under it.
            e.look = e.overlayLook = nullptr;
            velmora_send_2_3(me->roleId, e.roleId);
            continue;
        }
        // The main role's own state is not taken from a move message, though an entry for it can
        // still make it walk.
        if (role->roleId != me->roleId) role->stateFlags = e.state;
        if (role->getX() == e.x && role->getY() == e.y) continue;
        int count = 0;
        velmoraPointSt* points = nullptr;
        map->findPath(VelmoraRole::canFly(), role->getX(), role->getY(), e.x, e.y, &count, &points, false);
        // A follower stops 80 pixels short of the target for each place behind the leader, so
        // place 2 ends 160 pixels before it. A role walking alone has step 0 and keeps the full
        // path.
        if (count > 0 && points && e.teamStep > 0)
            count = velmora_shortenPath(role->getX(), role->getY(), count, points, int64_t{80} * e.teamStep);
        // The role takes the point array over with the move. When no path was found or the
        // shortening left nothing, the array is freed here and the role stays where it is.
        if (count > 0 && points) {
            role->move(count, points);
        } else {
            VELMORA_FREE(points);
        }
    }
    velmora_clear_2_2(&rec);
}

// 0x1104: the name, title and state of a role on the map other than the main role.
void detailsOfOne(const char* body, long len) {
    Velmora_Protocal_2_3 rec{};
    if (velmora_receive_2_3(body, len, &rec) != 0) return;
    VelmoraRole* me = GlobalData::getMainRole();
    // The body is decoded before the scene is looked at, so without a main role, a map or the role
    // asked about, the flow still reaches the clear below and the texts are freed.
    VelmoraRole* role = me && loadedMap() ? GameScene::curGameScene->getRoleLayer()->getRoleById(rec.roleId) : nullptr;
    if (role && role != me && role->roleId != me->roleId) {
        role->setRoleName(rec.name, rec.nameLen);
        role->setChenhao(rec.title, rec.titleLen);
        // Name and title belong to the role from here on, and the clear below must not see them.
        rec.name = rec.title = nullptr;
        role->updateNameLabel();
        role->updateChenhaoLabel();
        role->stateFlags = rec.state;
    }
    velmora_clear_2_3(&rec);
}

// 0x110C: departures before arrivals, so a role that leaves and returns in one update stays.
void areaUpdate(const char* body, long len) {
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me || !loadedMap()) return;
    Velmora_Protocal_2_8 rec{};
    if (velmora_receive_2_8(body, len, &rec) != 0) return;
    GameSceneRoleLayer* roles = GameScene::curGameScene->getRoleLayer();
    int32_t mapId = GameScene::curGameScene->getMapLayer()->getMapId();
    // The main role is never removed by an area update, even if its id is listed.
    for (int i = 0; i < rec.goneRoleCount && rec.goneRoleIds; ++i)
        if (rec.goneRoleIds[i] != me->roleId) roles->delRole(rec.goneRoleIds[i]);
    for (int i = 0; i < rec.newRoleCount && rec.newRoles; ++i) {
        Velmora_AreaRoleInfo& e = rec.newRoles[i];
        // A role already on the map only gets the new state; the texts of its entry stay in the
        // record and go with the clear. An unknown one is built from the entry and takes the
        // texts.
        if (VelmoraRole* known = roles->getRoleById(e.roleId)) {
            if (known->stateFlags != e.state) known->stateFlags = e.state;
        } else {
            velmora_addAreaRole(roles, mapId, e);
        }
    }
    // State changes come after the arrivals, so they can also reach a role added just above.
    // Unlike in 0x1102, the main role is not left out.
    for (int i = 0; i < rec.stateCount && rec.states; ++i)
        if (VelmoraRole* role = roles->getRoleById(rec.states[i].roleId)) role->stateFlags = rec.states[i].state;
    for (int i = 0; i < rec.goneNpcCount && rec.goneNpcIds; ++i) roles->delNpc(rec.goneNpcIds[i]);
    // An NPC that is still present is left untouched by its entry. One listed as both gone and new
    // has been deleted just before and is created afresh.
    for (int i = 0; i < rec.newNpcCount && rec.newNpcs; ++i)
        if (!roles->getNpcById(rec.newNpcs[i].npcId)) velmora_addAreaNpc(roles, mapId, rec.newNpcs[i]);
    velmora_clear_2_8(&rec);
}
} // namespace

// ---- senders --------------------------------------------------------------------------------

int velmora_send_2_1(int32_t roleId, int32_t x, int32_t y) {
    VelmoraMap* map = GameScene::curGameScene && GameScene::curGameScene->getMapLayer()
                          ? GameScene::curGameScene->getMapLayer()->getMap()
                          : nullptr;
    if (!map) return -1;
    return velmora::table::send_2_1.send(map->mapId, static_cast<int8_t>(GlobalData::getCurLine()), roleId, x, y);
}

int velmora_send_2_3(int32_t ownRoleId, int32_t otherRoleId) {
    // The scene is used unchecked in the send below, so this test has to come first.
    if (!GameScene::isSceneMapReady()) return -1;
    return velmora::table::send_2_3.send(GameScene::curGameScene->getMapLayer()->getMapId(),
                                         static_cast<int8_t>(GlobalData::getCurLine()), ownRoleId, otherRoleId);
}

int velmora_send_2_9(int32_t mapId, int8_t line, int32_t roleId) {
    return velmora::table::send_2_9.send(mapId, line, roleId);
}

// ---- decoders -------------------------------------------------------------------------------

int velmora_receive_2_2(const char* data, long len, Velmora_Protocal_2_2* r) {
    if (!r) return -1;
    // Zeroing comes before the first early return, so a refused record has null pointers and can
    // be cleared again without harm.
    std::memset(r, 0, sizeof *r);
    if (!GameScene::isSceneMapReady()) {
        eng::log("0x1102 dropped: no map loaded");
        return -1;
    }
    VelmoraReader in = VELMORA_READER(data, len);
    if (readPlaceHeader(in, "0x1102", r->mapId, r->line, r->count) &&
        velmora_readCounted(in, r->count, kMoveInfoWireSize, r->entries, readMoveInfo, velmora_freeMoveInfo))
        return 0;
    velmora_clear_2_2(r);
    eng::log("0x1102 dropped: body of %ld bytes refused at byte %zu", len, in.consumed());
    return -1;
}

int velmora_receive_2_3(const char* data, long len, Velmora_Protocal_2_3* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    // If the body ends after the name, the clear below releases what has been read so far.
    if (in.read<">iIipip">(&r->roleId, &r->state, &r->nameLen, &r->name, &r->titleLen, &r->title)) return 0;
    velmora_clear_2_3(r);
    eng::log("0x1104 dropped: body of %ld bytes refused", len);
    return -1;
}

int velmora_receive_2_8(const char* data, long len, Velmora_Protocal_2_8* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    if (!GameScene::isSceneMapReady()) {
        eng::log("0x110C dropped: no map loaded");
        return -1;
    }
    VelmoraReader in = VELMORA_READER(data, len);
    // The order of this chain is the wire order: each later count stands directly behind the
    // previous list and can be read only once that list is consumed. The first failure stops the
    // chain; the clear then frees the lists already read, while the others are still null from the
    // memset.
    if (readPlaceHeader(in, "0x110C", r->mapId, r->line, r->goneRoleCount) &&
        velmora_readCounted(in, r->goneRoleCount, 4, r->goneRoleIds, readId, freeNothing) &&
        in.read<">b">(&r->newRoleCount) &&
        velmora_readCounted(in, r->newRoleCount, kAreaRoleWireSize, r->newRoles, velmora_readAreaRole,
                            velmora_freeAreaRole) &&
        in.read<">b">(&r->stateCount) &&
        velmora_readCounted(in, r->stateCount, kRoleStateWireSize, r->states, readRoleState, freeRoleState) &&
        in.read<">b">(&r->goneNpcCount) &&
        velmora_readCounted(in, r->goneNpcCount, 4, r->goneNpcIds, readId, freeNothing) &&
        in.read<">b">(&r->newNpcCount) &&
        velmora_readCounted(in, r->newNpcCount, kAreaNpcNarrowWireSize, r->newNpcs, velmora_readAreaNpcNarrow,
                            velmora_freeAreaNpc))
        return 0;
    velmora_clear_2_8(r);
    eng::log("0x110C dropped: body of %ld bytes refused at byte %zu", len, in.consumed());
    return -1;
}

void velmora_freeMoveInfo(Velmora_MoveInfo& e) {
    VELMORA_FREE(e.look);
    VELMORA_FREE(e.overlayLook);
    e.look = e.overlayLook = nullptr;
}

void velmora_clear_2_2(Velmora_Protocal_2_2* r) {
    if (r) velmora_freeCounted(r->count, r->entries, velmora_freeMoveInfo);
}

void velmora_clear_2_3(Velmora_Protocal_2_3* r) {
    if (!r) return;
    VELMORA_FREE(r->name);
    VELMORA_FREE(r->title);
    // Nulling makes a second clear of the same record harmless.
    r->name = r->title = nullptr;
}

void velmora_clear_2_8(Velmora_Protocal_2_8* r) {
    if (!r) return;
    velmora_freeCounted(r->goneRoleCount, r->goneRoleIds, freeNothing);
    velmora_freeCounted(r->newRoleCount, r->newRoles, velmora_freeAreaRole);
    velmora_freeCounted(r->stateCount, r->states, freeRoleState);
    velmora_freeCounted(r->goneNpcCount, r->goneNpcIds, freeNothing);
    velmora_freeCounted(r->newNpcCount, r->newNpcs, velmora_freeAreaNpc);
}

// ---- team line ------------------------------------------------------------------------------

int velmora_shortenPath(int32_t fromX, int32_t fromY, int count, velmoraPointSt* p, int64_t distance) {
    // With no distance to cut, the path is returned at its full count, which the caller then walks
    // as it is.
    if (count < 1 || !p || distance <= 0) return count;
    int64_t walked = 0;
    // Walks back from the last point, adding up segment lengths until the distance is used up.
    // From (0, 0) with points (100, 0) and (200, 0) and distance 160, the last segment gives 100;
    // the remaining 60 are cut from the first leg, leaving the single point (40, 0).
    for (int i = count - 1; i >= 1; --i) {
        int64_t seg = truncatedDistance(int64_t{p[i].x} - p[i - 1].x, int64_t{p[i].y} - p[i - 1].y);
        // Two equal neighbouring points add no length and would make pointBefore divide by 0.
        if (seg == 0) continue;
        if (walked + seg >= distance) {
            p[i] = pointBefore(p[i], p[i - 1].x, p[i - 1].y, distance - walked, seg);
            return i + 1;
        }
        walked += seg;
    }
    // The leg from the role's own position to the first point is not in the array, so it is
    // measured separately. If the distance equals the whole path, the role's own position remains
    // as the only point.
    int64_t seg = truncatedDistance(int64_t{p[0].x} - fromX, int64_t{p[0].y} - fromY);
    if (seg > 0 && walked + seg >= distance) {
        p[0] = pointBefore(p[0], fromX, fromY, distance - walked, seg);
        return 1;
    }
    return 0;
}

// ---- routing --------------------------------------------------------------------------------

void velmora_msgParse_map(unsigned short code, const char* body, long len) {
    switch (code) {
    case 0x1102: movesOfOthers(body, len); break;
    case 0x1104: detailsOfOne(body, len); break;
    case 0x110C: areaUpdate(body, len); break;
    default: velmora_msgParse_battle(code, body, len); break;
    }
}
