/*
 * Decodes the battle messages 0x1202, 0x1206, 0x1218 and 0x121A into structs that own their
 * strings and arrays, frees those structs, and sends the battle requests. The receive functions
 * zero the struct, read fields in wire order and, on a failed read, clear what was filled so far
 * before returning -1. Counted arrays go through velmora_readCounted, paired with a reader and a
 * matching free function per element type. After a successful receive the caller owns the contents
 * and releases them with the clear function of the same number.
 */
#include "Net/velmora_battle.h"

#include <climits>
#include <cstring>

#include "Common/GlobalData.h"
#include "Net/velmora_counted.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// Both lengths are read into locals and dropped afterwards; the struct keeps only the strings. On
// failure a string already read stays in s, to be released by freeSkill.
bool readSkill(VelmoraReader& in, Velmora_PkSkillInfo& s) {
    int8_t nameLen = 0, textLen = 0;
    return in.read<">ibpbpi">(&s.skillId, &nameLen, &s.name, &textLen, &s.text, &s.cost);
}
void freeSkill(Velmora_PkSkillInfo& s) {
    VELMORA_FREE(s.name);
    VELMORA_FREE(s.text);
    s.name = s.text = nullptr;
}
bool readSkills(VelmoraReader& in, int8_t count, Velmora_PkSkillInfo*& out) {
    return velmora_readCounted(in, count, kPkSkillWireSize, out, readSkill, freeSkill);
}

// The fixed part ends with the first skill count, and each later count follows the previous skill
// array. The && chain keeps that order: a count has to be read before it is passed by value to
// readSkills. A failure part way leaves earlier strings and arrays in f, for velmora_freePkRole to
// release.
bool readPkRole(VelmoraReader& in, Velmora_PkRoleInfo& f) {
    int16_t lookLen = 0, overlayLen = 0;
    return in.read<">ibhphpBBBipIIIIIb">(&f.roleId, &f.position, &lookLen, &f.look, &overlayLen, &f.overlayLook, &f.r,
                   &f.g, &f.b, &f.nameLen, &f.name, &f.status, &f.maxHp, &f.hp, &f.maxMp, &f.mp, &f.skillCount1) &&
           readSkills(in, f.skillCount1, f.skills1) && in.read<">b">(&f.skillCount2) &&
           readSkills(in, f.skillCount2, f.skills2) && in.read<">b">(&f.skillCount3) &&
           readSkills(in, f.skillCount3, f.skills3);
}

// The kind byte decides what follows. A change carries position, status, hp and mp, a leave only
// the position, and a join nearly a whole role, but without a role id and with two skill groups
// instead of three. Fields a kind does not carry are left untouched, so their pointers must
// already be null when velmora_freeRoundState runs.
bool readRoundState(VelmoraReader& in, Velmora_RoundState& s) {
    if (!in.read<">b">(&s.kind)) return false;
    switch (s.kind) {
    case ROUND_STATE_CHANGE: return in.read<">bIII">(&s.position, &s.status, &s.hp, &s.mp);
    case ROUND_STATE_LEAVE: return in.read<">b">(&s.position);
    case ROUND_STATE_JOIN: {
        int16_t lookLen = 0, overlayLen = 0;
        return in.read<">bhphpBBBipIIIIIb">(&s.position, &lookLen, &s.look, &overlayLen, &s.overlayLook, &s.r, &s.g,
                       &s.b, &s.nameLen, &s.name, &s.status, &s.maxHp, &s.hp, &s.maxMp, &s.mp, &s.skillCount1) &&
               readSkills(in, s.skillCount1, s.skills1) && in.read<">b">(&s.skillCount2) &&
               readSkills(in, s.skillCount2, s.skills2);
    }
    default: return true;  // carries nothing more
    }
}

bool readTarget(VelmoraReader& in, Velmora_RoundTarget& t) { return in.read<">bb">(&t.position, &t.result); }
// Targets own no memory; this exists because velmora_readCounted is given a free function for each
// element type.
void freeTarget(Velmora_RoundTarget&) {}

// Two counted arrays follow the fixed part: the targets, then a state count and the states that
// belong to this attack.
bool readRoundAttack(VelmoraReader& in, Velmora_RoundAttack& a) {
    int8_t noticeLen = 0, skillLen = 0;
    return in.read<">bbpBbpb">(&a.actor, &noticeLen, &a.notice, &a.action, &skillLen, &a.skillName, &a.targetCount) &&
           velmora_readCounted(in, a.targetCount, kRoundTargetWireSize, a.targets, readTarget, freeTarget) &&
           in.read<">b">(&a.stateCount) && velmora_readRoundStates(in, a.stateCount, a.states);
}

// Always returns -1, so a receive function can log and fail in one statement. The byte position
// shows how far the reader got.
int refused(const char* what, long len, const VelmoraReader& in) {
    eng::log("%s dropped: body of %ld bytes refused at byte %zu", what, len, in.consumed());
    return -1;
}
} // namespace

// ---- frees --------------------------------------------------------------------------------

void velmora_freePkSkills(int8_t count, Velmora_PkSkillInfo*& skills) { velmora_freeCounted(count, skills, freeSkill); }

void velmora_freePkRole(Velmora_PkRoleInfo& f) {
    VELMORA_FREE(f.look);
    VELMORA_FREE(f.overlayLook);
    VELMORA_FREE(f.name);
    f.look = f.overlayLook = f.name = nullptr;
    velmora_freePkSkills(f.skillCount1, f.skills1);
    velmora_freePkSkills(f.skillCount2, f.skills2);
    velmora_freePkSkills(f.skillCount3, f.skills3);
}

// Serves every kind of state: for a change or a leave the pointers are null in a zeroed entry.
// Setting the strings to null keeps a second call from passing stale pointers.
void velmora_freeRoundState(Velmora_RoundState& s) {
    VELMORA_FREE(s.look);
    VELMORA_FREE(s.overlayLook);
    VELMORA_FREE(s.name);
    s.look = s.overlayLook = s.name = nullptr;
    velmora_freePkSkills(s.skillCount1, s.skills1);
    velmora_freePkSkills(s.skillCount2, s.skills2);
}

void velmora_freeRoundStates(int8_t count, Velmora_RoundState*& states) {
    velmora_freeCounted(count, states, velmora_freeRoundState);
}

// The targets are released as one block, as they hold nothing of their own, while the states need
// a walk through their strings and skills.
void velmora_freeRoundAttack(Velmora_RoundAttack& a) {
    VELMORA_FREE(a.notice);
    VELMORA_FREE(a.skillName);
    VELMORA_FREE(a.targets);
    a.notice = a.skillName = nullptr;
    a.targets = nullptr;
    velmora_freeRoundStates(a.stateCount, a.states);
}

void velmora_freeRoundAttacks(int8_t count, Velmora_RoundAttack*& attacks) {
    velmora_freeCounted(count, attacks, velmora_freeRoundAttack);
}

void velmora_clear_3_1(Velmora_Protocal_3_1* r) {
    if (!r) return;
    velmora_freeCounted(r->roleCount, r->roles, velmora_freePkRole);
}

// Releases the contents but not r itself. A round decoded by velmora_receive_3_3 has
// attackCapacity 0 from the memset, so attackCount is used; with a capacity of 6 and 2 attacks
// arrived, all 6 entries are walked.
void velmora_clear_3_3(Velmora_Protocal_3_3* r) {
    if (!r) return;
    velmora_freeRoundStates(r->preStateCount, r->preStates);
    // An assembled round's array may be longer than what has arrived: its tail is zeroed.
    velmora_freeRoundAttacks(r->attackCount > r->attackCapacity ? r->attackCount : r->attackCapacity, r->attacks);
    velmora_freeRoundStates(r->postStateCount, r->postStates);
}

void velmora_clear_3_12(Velmora_Protocal_3_12* r) {
    if (!r) return;
    velmora_freeRoundStates(r->preStateCount, r->preStates);
    velmora_freeRoundStates(r->postStateCount, r->postStates);
}

void velmora_clear_3_13(Velmora_Protocal_3_13* r) {
    if (!r) return;
    velmora_freeRoundAttacks(r->count, r->attacks);
}

// Also frees the struct, so r must come from VELMORA_MALLOC; for one on the stack or inside
// another object use velmora_clear_3_3.
void velmora_free_3_3(Velmora_Protocal_3_3* r) {
    if (!r) return;
    velmora_clear_3_3(r);
    VELMORA_FREE(r);
}

// ---- decoders -----------------------------------------------------------------------------

bool velmora_readRoundStates(VelmoraReader& in, int8_t count, Velmora_RoundState*& out) {
    return velmora_readCounted(in, count, kRoundStateWireSize, out, readRoundState, velmora_freeRoundState);
}

bool velmora_readRoundAttacks(VelmoraReader& in, int8_t count, Velmora_RoundAttack*& out) {
    return velmora_readCounted(in, count, kRoundAttackWireSize, out, readRoundAttack, velmora_freeRoundAttack);
}

// Reads count states from the middle of a body into an array of the caller. The entries must
// arrive zeroed, because a failure frees the pointers of the entry being read even if it never set
// them. A count of zero or less reads nothing and succeeds.
int unpackBattleActions(const char* data, long len, int* offset, int8_t count, Velmora_RoundState* list) {
    if (!offset || *offset < 0 || (count > 0 && !list) || *offset > len) return -1;
    VelmoraReader in = VELMORA_READER(data + *offset, len - *offset);
    for (int8_t i = 0; i < count; ++i) {
        if (readRoundState(in, list[i]) && in.ok()) continue;
        // Includes entry i, which may be half filled. If the third entry fails, i is 2, so three
        // entries are freed and zeroed, later ones are not touched, and *offset keeps its old
        // value.
        for (int8_t j = 0; j <= i; ++j) velmora_freeRoundState(list[j]);
        std::memset(list, 0, sizeof(Velmora_RoundState) * static_cast<size_t>(i + 1));
        return -1;
    }
    *offset += static_cast<int>(in.consumed());
    return 0;
}

// The memset overwrites old pointers without freeing them, so a struct that is used again must be
// cleared first. The same holds for the other receive functions.
int velmora_receive_3_1(const char* data, long len, Velmora_Protocal_3_1* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    // Key and line are read on their own so that a message for another line is dropped before
    // anything is allocated; that is why these two early returns need no clear.
    if (!in.read<">ib">(&r->battleKey, &r->line)) return refused("0x1202", len, in);
    if (r->line != GlobalData::getCurLine()) {
        eng::log("0x1202 dropped: line %d is not the current line %d", r->line, GlobalData::getCurLine());
        return -1;
    }
    if (in.read<">iBb">(&r->battleId, &r->round, &r->watch) && in.read<">bb">(&r->ownPosition, &r->roleCount) &&
        velmora_readCounted(in, r->roleCount, kPkRoleWireSize, r->roles, readPkRole, velmora_freePkRole))
        return 0;
    // Works on a partly read struct because fields not yet reached are still zero from the memset.
    velmora_clear_3_1(r);
    return refused("0x1202", len, in);
}

// The order is states before the attacks, the attacks, states after them, then the battleOver
// byte.
int velmora_receive_3_3(const char* data, long len, Velmora_Protocal_3_3* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    if (in.read<">iB">(&r->battleId, &r->round) && in.read<">b">(&r->preStateCount) &&
        velmora_readRoundStates(in, r->preStateCount, r->preStates) && in.read<">b">(&r->attackCount) &&
        velmora_readRoundAttacks(in, r->attackCount, r->attacks) && in.read<">b">(&r->postStateCount) &&
        velmora_readRoundStates(in, r->postStateCount, r->postStates) && in.read<">b">(&r->battleOver))
        return 0;
    velmora_clear_3_3(r);
    return refused("0x1206", len, in);
}

// Has the layout of 0x1206 without the attack block, so the two state lists follow each other
// directly.
int velmora_receive_3_12(const char* data, long len, Velmora_Protocal_3_12* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    if (in.read<">iB">(&r->battleId, &r->round) && in.read<">b">(&r->preStateCount) &&
        velmora_readRoundStates(in, r->preStateCount, r->preStates) && in.read<">b">(&r->postStateCount) &&
        velmora_readRoundStates(in, r->postStateCount, r->postStates) && in.read<">b">(&r->battleOver))
        return 0;
    velmora_clear_3_12(r);
    return refused("0x1218", len, in);
}

int velmora_receive_3_13(const char* data, long len, Velmora_Protocal_3_13* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    // announcedAttacks is only stored, not compared with count; count alone sets how many attacks
    // are read from this body.
    if (in.read<">iB">(&r->battleId, &r->round) && in.read<">bb">(&r->announcedAttacks, &r->count) &&
        velmora_readRoundAttacks(in, r->count, r->attacks))
        return 0;
    velmora_clear_3_13(r);
    return refused("0x121A", len, in);
}

// ---- senders ------------------------------------------------------------------------------

int velmora_send_3_2(int32_t battleId, uint8_t round, int8_t actorPosition, uint8_t action, int8_t targetPosition,
                     int32_t param) {
    // Like the senders below, passes its arguments on in the order of its table row and returns
    // the result of send.
    return velmora::table::send_3_2.send(battleId, round, actorPosition, action, targetPosition, param);
}

int velmora_send_3_5(int32_t battleId, int8_t ownPosition, int8_t channel, int16_t textLen, const char* text) {
    // Length and pointer travel as one Bytes argument, so textLen must match the bytes readable at
    // text.
    return velmora::table::send_3_5.send(battleId, ownPosition, channel, velmora::Bytes{text, textLen});
}

int velmora_send_3_6(int32_t battleId, uint8_t round, int8_t position, int32_t roleId) {
    return velmora::table::send_3_6.send(battleId, round, position, roleId);
}

int velmora_send_3_8(int32_t roleId) { return velmora::table::send_3_8.send(roleId); }

int velmora_send_3_9(int32_t a, int32_t b) { return velmora::table::send_3_9.send(a, b); }

int velmora_send_3_10(int32_t battleId, uint8_t round, int32_t roleId) {
    return velmora::table::send_3_10.send(battleId, round, roleId);
}

// roleId comes first here but last in velmora_send_3_10; as both ids are int32_t, a mix-up would
// still compile.
int velmora_send_3_14(int32_t roleId, int32_t battleId, uint8_t round) {
    return velmora::table::send_3_14.send(roleId, battleId, round);
}
