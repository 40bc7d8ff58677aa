/*
 * Takes the player from server list and role list into the running game, and fills the map with
 * roles, NPCs and effects. velmora_msgParse_login picks a handler by message code; the handler has
 * a decoder fill a record, hands the record's strings to the scene objects and clears the rest.
 * Ownership moves by nulling: a pointer that a role or the map has taken is set to null in the
 * record, so that the later clear skips it. Several other decoders act on their message directly
 * and return 0 or -1. The senders pass their fields to the message table, and the quick start data
 * is the one global kept here.
 */
#include "Net/velmora_login.h"

#include <climits>
#include <cstring>
#include <memory>

#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneMapLayer.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/RoleCreateLayer.h"
#include "Scene/RoleListSceneLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_Node.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/AnimationRole.h"
#include "Util/VelmoraReader.h"
#include "Util/Utils.h"
#include "Util/VisibleRect.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/Log.h"

// Owns both the holder and its data. velmora_receive_1_6 replaces it and velmora_quickstart_deinit
// frees it; null means nothing is held.
Velmora_QuickStartSt* g_quickstart = nullptr;

namespace {
// With an empty text a hint takes 4 + 4 + 3 + 1 = 12 bytes, the entry size velmora_receive_1_1
// passes for hints.
bool readHint(VelmoraReader& in, VelmoraMapHint& h) {
    return in.read<">iiBBBbp">(&h.x, &h.y, &h.r, &h.g, &h.b, &h.textLen, &h.text);
}
void freeHint(VelmoraMapHint& h) { VELMORA_FREE(h.text); }

// With an empty name an effect takes 4 + 4 + 1 = 9 bytes, the entry size passed wherever effects
// are read.
bool readEffect(VelmoraReader& in, VelmoraMapEffect& e) {
    int8_t len = 0;
    return in.read<">iibp">(&e.x, &e.y, &len, &e.name);
}
void freeEffect(VelmoraMapEffect& e) { VELMORA_FREE(e.name); }

bool readServer(VelmoraReader& in, Velmora_ServerSt& s) {
    int8_t nameLen = 0;
    int16_t ipLen = 0, msgLen = 0;
    return in.read<">ibphpibbbhp">(&s.id, &nameLen, &s.serverName, &ipLen, &s.ip, &s.port, &s.isNewServer,
                   &s.hotValue, &s.serverState, &msgLen, &s.stopMsg);
}
void freeServer(Velmora_ServerSt& s) {
    VELMORA_FREE(s.serverName);
    VELMORA_FREE(s.ip);
    VELMORA_FREE(s.stopMsg);
}
// An entry with its three texts empty: 4 + 1 + 2 + 4 + 1 + 1 + 1 + 2 bytes. A change to the format
// in readServer has to change this sum too.
constexpr size_t kServerWireSize = 16;

bool readSimpleRole(VelmoraReader& in, VelmoraSimpleRole& r) {
    int16_t nameLen = 0;
    int8_t levelLen = 0, lookLen = 0;
    if (!in.read<">ihpbpbpi">(&r.roleId, &nameLen, &r.name, &levelLen, &r.level, &lookLen, &r.lookType, &r.faction))
        return false;
    eng::log("type=%s", r.lookType);
    return true;
}
void freeSimpleRole(VelmoraSimpleRole& r) {
    VELMORA_FREE(r.name);
    VELMORA_FREE(r.level);
    VELMORA_FREE(r.lookType);
}

// Nulls the caller's pointer but leaves its count, so a second call with the same record does
// nothing.
void freeEffects(int32_t count, VelmoraMapEffect*& effects) {
    for (int32_t i = 0; i < count && effects; ++i) freeEffect(effects[i]);
    VELMORA_FREE(effects);
    effects = nullptr;
}

// Step 11 of entering the game, and the roles of a map population: the role takes the strings.
void addAreaRole(GameSceneRoleLayer* layer, int32_t mapId, Velmora_AreaRoleInfo& e) {
    VelmoraRole* role = layer->addRole(e.roleId, e.x, e.y, e.look, e.name, e.nameLen, e.title, e.titleLen, e.state,
                                       e.overlayLook, e.r, e.g, e.b);
    role->mapId = mapId;
    // The role holds these four strings now; without the nulls velmora_freeAreaRole would free
    // them a second time when the record is cleared.
    e.look = e.overlayLook = e.name = e.title = nullptr;
}

void addAreaNpc(GameSceneRoleLayer* layer, int32_t mapId, Velmora_AreaNpcInfo& e) {
    auto* npc = new VelmoraNpcRole;  // autoreleased
    npc->roleId = e.npcId;
    npc->mapId = mapId;
    npc->updatePosition(e.x, e.y);
    npc->npcKind = e.kind;
    npc->taskState = e.taskState;
    npc->lookType = e.look;
    npc->setRoleName(e.name, e.nameLen);
    // Look and name belong to the NPC from here on, so the record's clear must not find them.
    e.look = e.name = nullptr;
    npc->initRoleAni();
    npc->initRoleInMap();
    // The wire's facing value is reduced to two directions: 0 gives 2, anything else gives 6. It
    // is set before stand().
    npc->direction = e.facing != 0 ? 6 : 2;
    npc->stand();
    layer->addNpc(npc);
}

// The loop also tests the pointer, because a failed decode can leave a count above zero with no
// array behind it.
void freeRoleArray(int32_t count, Velmora_AreaRoleInfo*& roles) {
    for (int32_t i = 0; i < count && roles; ++i) velmora_freeAreaRole(roles[i]);
    VELMORA_FREE(roles);
    roles = nullptr;
}

void freeNpcArray(int32_t count, Velmora_AreaNpcInfo*& npcs) {
    for (int32_t i = 0; i < count && npcs; ++i) velmora_freeAreaNpc(npcs[i]);
    VELMORA_FREE(npcs);
    npcs = nullptr;
}

void logServers(const Velmora_Protocal_1_11& list) {
    eng::log("recv server num:%d", list.count);
    for (int i = 0; i < list.count && list.servers; ++i) {
        const Velmora_ServerSt& s = list.servers[i];
        eng::log("recv server num:%d, id=%ld, serverName=%s, ip=%s, port=%ld, isNewServer=%d, hotValue=%d, "
                 "serverState=%d, stopMsg=%s",
                 i, static_cast<long>(s.id), s.serverName, s.ip, static_cast<long>(s.port), s.isNewServer,
                 s.hotValue, s.serverState, s.stopMsg);
    }
}

// Shared by 0x1016 and velmora_receive_serverlist, whose bodies hold the same list; the former has
// a text in front. A negative count fails, and the caller then clears the record.
bool readServerList(VelmoraReader& in, Velmora_Protocal_1_11* out) {
    return in.read<">h">(&out->count) && in.list(out->count, kServerWireSize, out->servers, readServer, freeServer, VelmoraReader::Negative::refused);
}

// ---- handling -------------------------------------------------------------------------

void enterGame(const char* body, long len) {
    // The body starts with two flag bytes ahead of the record: the first marks a new player when
    // it is 1, the second, when not 0, sends 0x1_22 style notice for the previous main role.
    if (len < 2) {
        eng::log("0x1002 dropped: %ld bytes", len);
        return;
    }
    GlobalData::setNewPlayerEnter(body[0] == 1);
    if (body[1] != 0) {
        if (VelmoraRole* previous = GlobalData::getMainRole()) velmora_send_1_22(previous->roleId);
    }
    Velmora_Protocal_1_1 rec;
    // The record starts after the two flag bytes. A failed decode has already freed what it
    // allocated, so a plain return is enough.
    if (velmora_receive_1_1(body + 2, len - 2, &rec) != 0) return;
    Tlv_waitMsgbox::closeWaitMsgBox();
    Tlv_msgbox::closeMsgBox();

    auto* me = new VelmoraRole;  // autoreleased
    me->isMainRole = 1;
    me->roleId = rec.roleId;
    me->mapId = rec.mapId;
    me->updatePosition(rec.x, rec.y);
    me->lookType = rec.look;
    me->boundAniType = rec.overlayLook;
    me->r = rec.r;
    me->g = rec.g;
    me->b = rec.b;
    me->setRoleName(rec.name, rec.nameLen);
    me->setChenhao(rec.title, rec.titleLen);
    // The main role has taken these four strings. The record is still needed for the map, so they
    // are nulled here and not left to velmora_clear_1_1.
    rec.look = rec.overlayLook = rec.name = rec.title = nullptr;
    me->stateFlags = rec.state;
    for (int i = 0; i < 4; ++i) me->values[i] = rec.attributes[i];
    // Attributes 4 and 5 are unsigned on the wire, unlike the first four, and so go to the role's
    // unsigned values 0 and 1.
    for (int i = 0; i < 2; ++i) me->uvalues[i] = static_cast<uint32_t>(rec.attributes[4 + i]);
    me->initRoleAni();
    me->initRoleInMap();
    me->setTracking(VelmoraRole::tracking);
    GlobalData::setMainRole(me);

    GameScene* scene = GameScene::create();
    GameSceneMapLayer* map = scene->getMapLayer();
    map->initWithParam(rec.mapId, rec.mapResId, rec.flip, rec.mapFlag, rec.mapText, rec.mapByte, rec.hintCount,
                       rec.hints);
    // The map keeps the text and the hint array. hintCount stays as it was, which does no harm
    // because velmora_clear_1_1 tests the pointer in its loop.
    rec.mapText = nullptr;
    rec.hints = nullptr;
    map->setMapEffect(rec.effectCount, rec.effects);
    // Unlike the hints, the effects stay with the record after the call and are freed here; the
    // pointer is nulled, so the clear below passes over them.
    freeEffects(rec.effectCount, rec.effects);
    map->setViewPos(rec.x, rec.y);

    me->stand();
    GlobalData::setCurLine(rec.line);
    GameSceneRoleLayer* roles = scene->getRoleLayer();
    roles->setMe(me);
    // Each entry gives up its strings as it is added, which leaves only the array itself for
    // velmora_clear_1_1.
    for (int32_t i = 0; i < rec.roleCount && rec.roles; ++i) addAreaRole(roles, rec.mapId, rec.roles[i]);
    for (int32_t i = 0; i < rec.npcCount && rec.npcs; ++i) addAreaNpc(roles, rec.mapId, rec.npcs[i]);
    velmora_clear_1_1(&rec);  // the arrays and the unused text

    replaceScene(scene->getScene());
    me->stopAutoWalk();
    int count = 0;
    velmoraPointSt* leg = nullptr;
    VelmoraWorld::getInstance()->getWorldPathOfCurMap(VelmoraRole::canFly(), map->getMap(), me->getX(), me->getY(),
                                                      &count, &leg);
    if (count >= 1) {
        // move() takes over the path points, so they are freed here only when the path is empty.
        me->move(count, leg);
    } else {
        VELMORA_FREE(leg);
    }
    // These two are read after the clear, which works because velmora_clear_1_1 frees and nulls
    // pointers but leaves the plain fields alone.
    GlobalData::setMaxSpeechTime(rec.maxSpeechTime);
    GlobalData::setSpeechVolumePercent(rec.speechVolumePercent);
}

void roleList(const char* body, long len) {
    // The record is on the heap because the role list scene takes it and uses it after this
    // function returns. When decoding fails, velmora_receive_1_3 has freed the roles and only the
    // record itself is left to free.
    auto* rec = static_cast<Velmora_Protocal_1_3*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_1_3)));
    if (!rec) return;
    if (velmora_receive_1_3(body, len, rec) != 0) {
        VELMORA_FREE(rec);
        return;
    }
    GlobalData::setServerVersion(rec->serverVersion);
    eng::Director::getInstance()->replaceSceneSlideInFromRight(RoleListSceneLayer::scene(rec), 1.0f);
}

void nameAndTitle(const char* body, long len) {
    VelmoraReader in = VELMORA_READER(body, len);
    int32_t nameLen = 0, titleLen = 0;
    char* name = nullptr;
    char* title = nullptr;
    // The first text may already be allocated when the second one runs short, so the failure path
    // frees both. The same path serves a message that comes before there is a main role.
    bool ok = in.read<">ipip">(&nameLen, &name, &titleLen, &title);
    VelmoraRole* me = GlobalData::getMainRole();
    if (!ok || !me) {
        VELMORA_FREE(name);
        VELMORA_FREE(title);
        return;
    }
    me->setRoleName(name, nameLen);
    me->setChenhao(title, titleLen);
    // The role owns both strings by now; the labels are refreshed last so that they show the new
    // texts.
    me->updateNameLabel();
    me->updateChenhaoLabel();
}

void serverListReply(const char* body, long len) {
    Velmora_Protocal_1_11 list;
    // The decoder zeroes the list itself, so it needs no initializer. The wait box is closed only
    // for a list that decoded.
    if (velmora_receive_1_11(body, len, &list) != 0) return;
    Tlv_waitMsgbox::closeWaitMsgBox();
    eng::log("recv server num:%d", list.count);
    velmora_clear_1_11(&list);
}

void mapPopulation(const char* body, long len) {
    Velmora_Protocal_1_21 rec;
    if (velmora_receive_1_21(body, len, &rec) != 0) return;
    // curGameScene needs no null test here: velmora_receive_1_21 succeeds only when the scene's
    // map is ready and has the map id of the message.
    GameSceneRoleLayer* roles = GameScene::curGameScene->getRoleLayer();
    for (int i = 0; i < rec.roleCount && rec.roles; ++i) addAreaRole(roles, rec.mapId, rec.roles[i]);
    // Runs before the new NPCs are added, so these states reach NPCs already on the layer, while
    // the new ones bring their own in the entry. An id that isn't found is skipped.
    for (int i = 0; i < rec.taskCount && rec.tasks; ++i)
        if (VelmoraNpcRole* npc = roles->getNpcById(rec.tasks[i].npcId)) npc->taskState = rec.tasks[i].state;
    for (int i = 0; i < rec.npcCount && rec.npcs; ++i) addAreaNpc(roles, rec.mapId, rec.npcs[i]);
    GameScene::curGameScene->getMapLayer()->setMapEffect(rec.effectCount, rec.effects);
    velmora_clear_1_21(&rec);
}

void boundAnimation(const char* body, long len) {
    Velmora_Protocal_1_42 rec;
    if (velmora_receive_1_42(body, len, &rec) != 0) return;
    GameSceneRoleLayer* roles = GameScene::curGameScene ? GameScene::curGameScene->getRoleLayer() : nullptr;
    VelmoraRole* role = roles ? roles->getRoleById(rec.roleId) : nullptr;
    AnimationRole* bodyNode = role ? role->getBodyNode() : nullptr;
    if (bodyNode) {
        // The old bound animations go first, even when the type is empty or can't be created, so
        // an empty type simply removes them.
        bodyNode->delAllBindRole();
        if (rec.type && *rec.type) {
            if (AnimationRole* bound = VelmoraRole::createRoleActionByType(rec.type)) {
                bound->setAnchorPoint(eng::Vec2(0, 0));
                bound->setColor(eng::Color3B(rec.r, rec.g, rec.b));
                bodyNode->addBindRole(bound);
            }
        }
    }
    // The type stays with the record on every path, including those with no scene, role or body
    // node, so this one free covers them all.
    VELMORA_FREE(rec.type);
}
} // namespace

// ---- entries ----------------------------------------------------------------------------

void velmora_addAreaRole(GameSceneRoleLayer* layer, int32_t mapId, Velmora_AreaRoleInfo& e) { addAreaRole(layer, mapId, e); }

void velmora_addAreaNpc(GameSceneRoleLayer* layer, int32_t mapId, Velmora_AreaNpcInfo& e) { addAreaNpc(layer, mapId, e); }

// Reads a role entry for both 0x1002 and 0x102A. The look lengths are needed only by the p that
// follows each; the name and title lengths are kept because addRole takes them.
bool velmora_readAreaRole(VelmoraReader& in, Velmora_AreaRoleInfo& e) {
    int16_t lookLen = 0, overlayLen = 0;
    return in.read<">iiihphpBBBIipip">(&e.roleId, &e.x, &e.y, &lookLen, &e.look, &overlayLen, &e.overlayLook, &e.r,
                   &e.g, &e.b, &e.state, &e.nameLen, &e.name, &e.titleLen, &e.title);
}

bool velmora_readAreaNpcWide(VelmoraReader& in, Velmora_AreaNpcInfo& e) {
    int16_t lookLen = 0;
    return in.read<">ibiiihpiip">(&e.npcId, &e.kind, &e.taskState, &e.x, &e.y, &lookLen, &e.look, &e.facing,
                   &e.nameLen, &e.name);
}

// The reader writes as many bytes as the format letter says, so the narrow fields go to locals of
// matching width and are then widened with their sign: a 16-bit -5 becomes a 32-bit -5. A failed
// read can leave look or name allocated for velmora_freeAreaNpc to free.
bool velmora_readAreaNpcNarrow(VelmoraReader& in, Velmora_AreaNpcInfo& e) {
    int8_t task = 0, facing = 0;
    int16_t x = 0, y = 0, lookLen = 0;
    if (!in.read<">ibbhhhpbip">(&e.npcId, &e.kind, &task, &x, &y, &lookLen, &e.look, &facing, &e.nameLen, &e.name))
        return false;
    e.taskState = task;
    e.x = x;
    e.y = y;
    e.facing = facing;
    return true;
}

// Works on an entry whose strings were handed over as well as on a full one, and nulls the
// pointers so that a repeated call does nothing.
void velmora_freeAreaRole(Velmora_AreaRoleInfo& e) {
    VELMORA_FREE(e.look);
    VELMORA_FREE(e.overlayLook);
    VELMORA_FREE(e.name);
    VELMORA_FREE(e.title);
    e.look = e.overlayLook = e.name = e.title = nullptr;
}

void velmora_freeAreaNpc(Velmora_AreaNpcInfo& e) {
    VELMORA_FREE(e.look);
    VELMORA_FREE(e.name);
    e.look = e.name = nullptr;
}

// ---- senders ----------------------------------------------------------------------------

namespace table = velmora::table;

int velmora_send_leaveGame(int32_t roleId) { return table::send_leaveGame.send(roleId); }

int velmora_send_1_1(const char* account, int32_t roleId) {
    // The origin and size of the visible area go out as whole numbers; the casts cut off the
    // fraction, so a width of 640.5 is sent as 640.
    eng::Rect r = VisibleRect::getVisibleRect();
    return table::send_1_1.send(account, roleId, static_cast<int32_t>(r.origin.x), static_cast<int32_t>(r.origin.y),
                                static_cast<int32_t>(r.size.width), static_cast<int32_t>(r.size.height));
}

int velmora_send_1_3(const char* account, int32_t serverId) { return table::send_1_3.send(account, serverId); }

// The wire order differs from the parameter order: roleType goes out second, ahead of the
// nickname.
int velmora_send_1_4(const char* account, const char* nickname, int32_t roleType, const char* empty, const char* imei) {
    return table::send_1_4.send(account, roleType, nickname, empty, imei);
}

int velmora_send_1_5(int32_t roleId) {
    // The version is the one roleList stored from 0x1006, so that message has to come first. The
    // 16-bit field in the middle is fixed at 0.
    return table::send_1_5.send(roleId, int16_t{0}, static_cast<int32_t>(GlobalData::getServerVersion()));
}

int velmora_send_1_8(int32_t a, int32_t b, int8_t c, int16_t d, int16_t e) { return table::send_1_8.send(a, b, c, d, e); }

int velmora_send_1_9(int32_t roleId) { return table::send_1_9.send(roleId); }

int velmora_send_1_11(const char* a, const char* b, int32_t c) { return table::send_1_11.send(a, b, c); }

int velmora_send_1_13(int32_t roleId) { return table::send_1_13.send(roleId); }

int velmora_send_1_18(int32_t count, const int32_t* values) {
    // An empty list may come with a null pointer; a negative count, or a positive one without
    // values, sends nothing.
    if (count < 0 || (count > 0 && !values)) return -1;
    return table::send_1_18.sendWith(
        int64_t{4} * count,
        [&](VelmoraFrame& f) {
            for (int32_t i = 0; i < count; ++i) f.put<">i">(values[i]);
        },
        count);
}

int velmora_send_1_22(int32_t roleId) { return table::send_1_22.send(roleId); }

int velmora_send_1_24(int32_t roleId, int32_t mapId, int8_t line, int16_t x, int16_t y) {
    return table::send_1_24.send(roleId, mapId, line, x, y);
}

int velmora_send_1_40(const char* account) { return table::send_1_40.send(account); }

int velmora_send_1_44(int32_t roleId) { return table::send_1_44.send(roleId); }

int velmora_request_serverlist() { return table::request_serverlist.send(int32_t{1}); }

// ---- decoders -----------------------------------------------------------------------------

int velmora_receive_1_1(const char* data, long len, Velmora_Protocal_1_1* out) {
    if (!out) return -1;
    // With every pointer null and every count 0, velmora_clear_1_1 can run after a failure at any
    // point of the chain below.
    std::memset(out, 0, sizeof *out);
    VelmoraReader in = VELMORA_READER(data, len);
    int8_t textLen8 = 0;
    int16_t len16 = 0;
    Velmora_Protocal_1_1& r = *out;
    // The && chain follows the wire order, and each count must be read before its list. len16 is
    // reused because the lengths of look, overlayLook and text aren't kept. A negative count or a
    // missing tail, down to the last two speech values, refuses the whole body.
    bool ok = in.read<">iiibbb">(&r.mapId, &r.mapResId, &r.flip, &r.mapFlag, &r.mapByte, &r.line) &&
              in.read<">bp">(&textLen8, &r.mapText) && in.read<">Iiii">(&r.state, &r.roleId, &r.x, &r.y) &&
              in.read<">hphpBBB">(&len16, &r.look, &len16, &r.overlayLook, &r.r, &r.g, &r.b) &&
              in.read<">ipip">(&r.nameLen, &r.name, &r.titleLen, &r.title) &&
              in.read<">iiiiII">(&r.attributes[0], &r.attributes[1], &r.attributes[2], &r.attributes[3],
                      &r.attributes[4], &r.attributes[5]) &&
              in.read<">i">(&r.roleCount) &&
              in.list(r.roleCount, kAreaRoleWireSize, r.roles, velmora_readAreaRole, velmora_freeAreaRole, VelmoraReader::Negative::refused) &&
              in.read<">i">(&r.npcCount) &&
              in.list(r.npcCount, kAreaNpcWideWireSize, r.npcs, velmora_readAreaNpcWide, velmora_freeAreaNpc, VelmoraReader::Negative::refused) &&
              in.read<">i">(&r.hintCount) && in.list(r.hintCount, 12, r.hints, readHint, freeHint, VelmoraReader::Negative::refused) &&
              in.read<">hp">(&len16, &r.text) && in.read<">i">(&r.effectCount) &&
              in.list(r.effectCount, 9, r.effects, readEffect, freeEffect, VelmoraReader::Negative::refused) &&
              in.read<">ii">(&r.maxSpeechTime, &r.speechVolumePercent);
    if (ok) return 0;
    eng::log("velmora_receive_1_1: body of %ld bytes refused", len);
    velmora_clear_1_1(out);
    return -1;
}

// Frees the strings that nobody took and the arrays, and nulls the pointers, so it may be called
// again. Counts and plain fields keep their values, and the record itself belongs to the caller.
void velmora_clear_1_1(Velmora_Protocal_1_1* r) {
    if (!r) return;
    VELMORA_FREE(r->mapText);
    VELMORA_FREE(r->look);
    VELMORA_FREE(r->overlayLook);
    VELMORA_FREE(r->name);
    VELMORA_FREE(r->title);
    VELMORA_FREE(r->text);
    freeRoleArray(r->roleCount, r->roles);
    freeNpcArray(r->npcCount, r->npcs);
    for (int32_t i = 0; i < r->hintCount && r->hints; ++i) freeHint(r->hints[i]);
    VELMORA_FREE(r->hints);
    freeEffects(r->effectCount, r->effects);
    r->mapText = r->look = r->overlayLook = r->name = r->title = r->text = nullptr;
    r->hints = nullptr;
}

// The role count is a signed byte, and a negative one counts as an empty list here, while the
// other lists in this group refuse it. The integer after the roles must be present.
int velmora_receive_1_3(const char* data, long len, Velmora_Protocal_1_3* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    VelmoraReader in = VELMORA_READER(data, len);
    bool ok = in.read<">ib">(&out->serverVersion, &out->roleCount) &&
              in.list(out->roleCount, 12, out->roles, readSimpleRole, freeSimpleRole, VelmoraReader::Negative::empty) &&
              in.read<">i">(&out->trailing);
    if (ok) return 0;
    // A body that ends right before the trailing integer gets here with a complete role array. The
    // record itself is left to the caller.
    for (int i = 0; i < out->roleCount && out->roles; ++i) freeSimpleRole(out->roles[i]);
    VELMORA_FREE(out->roles);
    out->roles = nullptr;
    return -1;
}

// Frees the record too, so it suits only one that came from VELMORA_MALLOC, as in roleList.
void velmora_free_1_3(Velmora_Protocal_1_3* r) {
    if (!r) return;
    for (int i = 0; i < r->roleCount && r->roles; ++i) freeSimpleRole(r->roles[i]);
    VELMORA_FREE(r->roles);
    VELMORA_FREE(r);
}

int velmora_receive_1_11(const char* data, long len, Velmora_Protocal_1_11* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t skippedLen = 0;
    char* skipped = nullptr;
    bool ok = in.read<">hp">(&skippedLen, &skipped);
    // The leading text only has to be passed over to reach the list, so it is freed at once,
    // whether or not the read succeeded.
    VELMORA_FREE(skipped);
    if (ok && readServerList(in, out)) return 0;
    velmora_clear_1_11(out);
    return -1;
}

void velmora_clear_1_11(Velmora_Protocal_1_11* r) {
    if (!r) return;
    for (int i = 0; i < r->count && r->servers; ++i) freeServer(r->servers[i]);
    VELMORA_FREE(r->servers);
    r->servers = nullptr;
    // With the count back at 0 the record reads as an empty list.
    r->count = 0;
}

int velmora_receive_1_18(const char* data, long len, Velmora_Protocal_1_18* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    VelmoraReader in = VELMORA_READER(data, len);
    auto readEntry = [](VelmoraReader& r, Velmora_Protocal_1_18_Entry& e) {
        int8_t n = 0;
        return r.read<">bpi">(&n, &e.text, &e.value);
    };
    auto freeEntry = [](Velmora_Protocal_1_18_Entry& e) { VELMORA_FREE(e.text); };
    // The entry size of 5 is the length byte plus the 32-bit value, with the text empty.
    if (in.read<">ii">(&out->first, &out->count) && in.list(out->count, 5, out->entries, readEntry, freeEntry, VelmoraReader::Negative::refused)) return 0;
    velmora_clear_1_18(out);
    return -1;
}

void velmora_clear_1_18(Velmora_Protocal_1_18* r) {
    if (!r) return;
    for (int i = 0; i < r->count && r->entries; ++i) VELMORA_FREE(r->entries[i].text);
    VELMORA_FREE(r->entries);
    r->entries = nullptr;
    r->count = 0;
}

int velmora_receive_1_21(const char* data, long len, Velmora_Protocal_1_21* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    VelmoraReader in = VELMORA_READER(data, len);
    int8_t unused[2] = {};
    if (!in.read<">ibbh">(&out->mapId, &unused[0], &unused[1], &out->roleCount)) return -1;
    // The map is checked before any list is read, so a message for another map costs no allocation
    // and the return needs no clear.
    if (!GameScene::isSceneMapReady() || GameScene::curGameScene->getMapLayer()->getMapId() != out->mapId) {
        eng::log("0x102A for map %d refused: not the map shown", out->mapId);
        return -1;
    }
    auto readTask = [](VelmoraReader& r, Velmora_NpcTaskStateSt& t) { return r.read<">ib">(&t.npcId, &t.state); };
    // A task entry holds no pointers; the empty function is there because in.list takes one to
    // free an entry.
    auto freeTask = [](Velmora_NpcTaskStateSt&) {};
    bool ok = in.list(out->roleCount, kAreaRoleWireSize, out->roles, velmora_readAreaRole, velmora_freeAreaRole, VelmoraReader::Negative::refused) &&
              in.read<">h">(&out->taskCount) && in.list(out->taskCount, 5, out->tasks, readTask, freeTask, VelmoraReader::Negative::refused) &&
              in.read<">h">(&out->npcCount) &&
              in.list(out->npcCount, kAreaNpcNarrowWireSize, out->npcs, velmora_readAreaNpcNarrow,
                      velmora_freeAreaNpc, VelmoraReader::Negative::refused) &&
              in.read<">i">(&out->effectCount) && in.list(out->effectCount, 9, out->effects, readEffect, freeEffect, VelmoraReader::Negative::refused);
    if (ok) return 0;
    velmora_clear_1_21(out);
    return -1;
}

void velmora_clear_1_21(Velmora_Protocal_1_21* r) {
    if (!r) return;
    int32_t roles = r->roleCount, npcs = r->npcCount;
    freeRoleArray(roles, r->roles);
    // Task entries own nothing, so the array is freed without a loop.
    VELMORA_FREE(r->tasks);
    r->tasks = nullptr;
    freeNpcArray(npcs, r->npcs);
    freeEffects(r->effectCount, r->effects);
}

int velmora_receive_1_42(const char* data, long len, Velmora_Protocal_1_42* out) {
    if (!out) return -1;
    std::memset(out, 0, sizeof *out);
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t n = 0;
    if (in.read<">ihpBBB">(&out->roleId, &n, &out->type, &out->r, &out->g, &out->b)) return 0;
    // The type may have been read before the three colour bytes ran short, so it is freed here.
    // After a success the caller frees it.
    VELMORA_FREE(out->type);
    out->type = nullptr;
    eng::log("0x105A dropped: body of %ld bytes", len);
    return -1;
}

int velmora_receive_serverlist(const char* data, long len) {
    // The braces zero the list, which readServerList doesn't do, so that the clear after a failed
    // read finds valid fields.
    Velmora_Protocal_1_11 list{};
    VelmoraReader in = VELMORA_READER(data, len);
    if (!readServerList(in, &list)) {
        velmora_clear_1_11(&list);
        return -1;
    }
    logServers(list);
    Tlv_waitMsgbox::closeWaitMsgBox();
    eng::log("recv server num:%d", list.count);
    velmora_clear_1_11(&list);
    return 0;
}

int velmora_receive_1_6(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t unused = 0;
    int32_t n = 0;
    char* bytes = nullptr;
    if (!in.read<">hip">(&unused, &n, &bytes)) {
        VELMORA_FREE(bytes);
        return -1;
    }
    auto* holder = static_cast<Velmora_QuickStartSt*>(VELMORA_MALLOC(sizeof(Velmora_QuickStartSt)));
    if (!holder) {
        VELMORA_FREE(bytes);
        return -1;
    }
    // The old data goes only after the new text and its holder exist, so a short body or a lack of
    // memory leaves the previous quick start data in place.
    velmora_quickstart_deinit();
    holder->length = n;
    holder->data = bytes;
    g_quickstart = holder;
    return 0;
}

// Starting means dropping whatever is held; with nothing held, the null test in
// velmora_quickstart_deinit makes it a no-op.
void velmora_quickstart_init() { velmora_quickstart_deinit(); }

void velmora_quickstart_deinit() {
    if (!g_quickstart) return;
    VELMORA_FREE(g_quickstart->data);
    VELMORA_FREE(g_quickstart);
    g_quickstart = nullptr;
}

int velmora_receive_1_7(const char* data, long len) {
    Velmora_Protocal_1_7 info{};
    VelmoraReader in = VELMORA_READER(data, len);
    // Four bytes and four 32-bit integers, 20 bytes in all, with nothing allocated, so a short
    // body needs no cleanup.
    if (!in.read<">bbbbiiii">(&info.levelUp, &info.heroBar[0], &info.heroBar[1], &info.heroBar[2], &info.petValue,
                 &info.petBar[0], &info.petBar[1], &info.petBar[2]))
        return -1;
    // Without a scene or UI layer the values are dropped and the message still counts as handled.
    // The record lives on the stack, so the pointer is good only during the call.
    if (GameScene::curGameScene && GameScene::curGameScene->getUILayer())
        GameScene::curGameScene->getUILayer()->updateHeroAndPetInfo(&info);
    return 0;
}

int velmora_receive_1_40(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    uint16_t n = 0;
    char* name = nullptr;
    if (!in.read<">Hp">(&n, &name)) {
        VELMORA_FREE(name);
        return -1;
    }
    // An empty name leaves the layer as it is. The text is freed right after the call, so the
    // pointer is valid only while setNikeName runs.
    if (n != 0 && RoleCreateLayer::getInstance()) RoleCreateLayer::getInstance()->setNikeName(name);
    VELMORA_FREE(name);
    return 0;
}

int velmora_receive_1_41(const char* data, long len) {
    std::unique_ptr<unsigned char[]> inflated;
    long size = 0;
    // The inflated data starts with a 6-byte header, a 16-bit field and the 32-bit tree length, so
    // anything shorter is refused before it is unpacked.
    if (!Tlv_inflate(data, len, inflated, size) || size < 6) {
        eng::log("0x1059: no status display tree (%ld bytes inflated)", size);
        return -1;
    }
    const char* tree = reinterpret_cast<const char*>(inflated.get());
    uint16_t unused = 0;
    int32_t itemLen = 0;
    VELMORA_UNPACK(tree, 6, ">Hi", &unused, &itemLen);
    // The tree has to fit behind the header: with 106 bytes inflated, a length from 0 to 100
    // passes and 101 is refused. Bytes after the tree are ignored.
    if (itemLen < 0 || itemLen > size - 6) {
        eng::log("0x1059: tree of %d bytes in %ld", itemLen, size - 6);
        return -1;
    }
    Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(tree + 6, itemLen);
    if (!info) return -1;
    velmora_setRootNode(Tlv_Node::create(info));
    return 0;
}

// Handles six codes and ignores the others. Nothing is returned, so a body that a handler refuses
// is dropped without the caller knowing.
void velmora_msgParse_login(unsigned short code, const char* body, long len) {
    switch (code) {
    case 0x1002: enterGame(body, len); break;
    case 0x1006: roleList(body, len); break;
    case 0x1014: nameAndTitle(body, len); break;
    case 0x1016: serverListReply(body, len); break;
    case 0x102A: mapPopulation(body, len); break;
    case 0x105A: boundAnimation(body, len); break;
    default: break;
    }
}
