#pragma once
// Family 3: battles. The server starts a battle with its fighters (0x1202), the client sends
// the commands of its role and pet, the server answers with the round's result whole
// (0x1206) or in parts (0x1218 with the state changes, 0x121A with the actions).
//
// Decoders take the body after the message code and fill a caller-provided record; they
// return 0, or -1 at the first short read or failed allocation, and then everything they
// allocated is freed and every pointer of the record is null. Every text and array of a
// record is a tracked allocation that belongs to the caller (or to whoever it hands the
// record to: the battle layer takes fighters and rounds over).
#include <cstddef>
#include <cstdint>

class VelmoraReader;

// A skill a fighter can use; its id is the command type a command with it sends.
struct Velmora_PkSkillInfo {
    int32_t skillId;
    char* name;
    char* text;
    int32_t cost;  // compared with the fighter's MP
};

// One fighter of a battle start.
struct Velmora_PkRoleInfo {
    int32_t roleId;
    int8_t position;  // server slot 0-19
    char* look;
    char* overlayLook;
    uint8_t r, g, b;
    int32_t nameLen;
    char* name;
    uint32_t status;
    uint32_t maxHp, hp, maxMp, mp;
    int8_t skillCount1;
    Velmora_PkSkillInfo* skills1;
    int8_t skillCount2;
    Velmora_PkSkillInfo* skills2;
    int8_t skillCount3;
    Velmora_PkSkillInfo* skills3;
};

// 0x1202, battle start.
struct Velmora_Protocal_3_1 {
    int32_t battleKey;
    int8_t line;
    int32_t battleId;
    uint8_t round;
    int8_t watch;  // 1: the player only watches
    int8_t ownPosition;
    int8_t roleCount;
    Velmora_PkRoleInfo* roles;  // null when roleCount is below 1
};

// What a state change does to a fighter.
enum Velmora_RoundStateKind : int8_t {
    ROUND_STATE_CHANGE = 0,  // status, hp, mp
    ROUND_STATE_LEAVE = 1,   // position only
    ROUND_STATE_JOIN = 2,    // a new fighter: no role id, two skill lists
};

// One state change; the record holds the largest kind. Any other kind carries nothing more.
struct Velmora_RoundState {
    int8_t kind;
    int8_t position;
    uint32_t status;
    uint32_t hp;
    uint32_t mp;
    // kind 2 only
    char* look;
    char* overlayLook;
    uint8_t r, g, b;
    int32_t nameLen;
    char* name;
    uint32_t maxHp, maxMp;
    int8_t skillCount1;
    Velmora_PkSkillInfo* skills1;
    int8_t skillCount2;
    Velmora_PkSkillInfo* skills2;
};

// A fighter an action aims at; result 1: it is hit.
struct Velmora_RoundTarget {
    int8_t position;
    int8_t result;
};

// One action of a round, in playing order.
struct Velmora_RoundAttack {
    int8_t actor;
    char* notice;  // not empty: the action is not animated, the text may be shown
    uint8_t action;
    char* skillName;
    int8_t targetCount;
    Velmora_RoundTarget* targets;
    int8_t stateCount;
    Velmora_RoundState* states;  // applied when the action has played
    uint8_t played;              // set by the playback once its states are applied; not on the wire
};

// 0x1206, a whole round; also the round the dispatcher assembles from 0x1218 and 0x121A.
struct Velmora_Protocal_3_3 {
    int32_t battleId;
    uint8_t round;
    int8_t preStateCount;
    Velmora_RoundState* preStates;
    int8_t attackCount;
    Velmora_RoundAttack* attacks;
    int8_t postStateCount;
    Velmora_RoundState* postStates;
    int8_t battleOver;  // not 0: the battle ends when this round has played
    // While a parted round is assembled: 255 until an action part announced the total, and
    // the number of actions the array was sized for (the first total announced).
    uint8_t announcedAttacks;
    uint8_t attackCapacity;
};

// 0x1218, the first part of a parted round.
struct Velmora_Protocal_3_12 {
    int32_t battleId;
    uint8_t round;
    int8_t preStateCount;
    Velmora_RoundState* preStates;
    int8_t postStateCount;
    Velmora_RoundState* postStates;
    int8_t battleOver;
};

// 0x121A, actions of a parted round.
struct Velmora_Protocal_3_13 {
    int32_t battleId;
    uint8_t round;
    int8_t announcedAttacks;  // actions of the whole round
    int8_t count;
    Velmora_RoundAttack* attacks;
};

// Smallest wire sizes, which bound every count before an array is allocated.
constexpr size_t kPkRoleWireSize = 39;
constexpr size_t kPkSkillWireSize = 10;
constexpr size_t kRoundStateWireSize = 1;
constexpr size_t kRoundAttackWireSize = 6;
constexpr size_t kRoundTargetWireSize = 2;

// Senders; each returns what the frame builder returns (0 sent, -1 nothing sent).
int velmora_send_3_2(int32_t battleId, uint8_t round, int8_t actorPosition, uint8_t action, int8_t targetPosition,
                     int32_t param);
int velmora_send_3_5(int32_t battleId, int8_t ownPosition, int8_t channel, int16_t textLen, const char* text);
int velmora_send_3_6(int32_t battleId, uint8_t round, int8_t position, int32_t roleId);
int velmora_send_3_8(int32_t roleId);
int velmora_send_3_9(int32_t a, int32_t b);
int velmora_send_3_10(int32_t battleId, uint8_t round, int32_t roleId);
int velmora_send_3_14(int32_t roleId, int32_t battleId, uint8_t round);

// Decoders. 0x1202 for another line than the current one is refused before any allocation.
int velmora_receive_3_1(const char* data, long len, Velmora_Protocal_3_1* record);
int velmora_receive_3_3(const char* data, long len, Velmora_Protocal_3_3* record);
int velmora_receive_3_12(const char* data, long len, Velmora_Protocal_3_12* record);
int velmora_receive_3_13(const char* data, long len, Velmora_Protocal_3_13* record);
// Fills count state changes of the caller's array from data at *offset, advancing *offset
// past what was read; 0, or -1 (the changes read so far are freed and zeroed, *offset is
// left where it was).
int unpackBattleActions(const char* data, long len, int* offset, int8_t count, Velmora_RoundState* list);

// The same reads on a reader, for decoders that go on after them.
bool velmora_readRoundStates(VelmoraReader& in, int8_t count, Velmora_RoundState*& out);
bool velmora_readRoundAttacks(VelmoraReader& in, int8_t count, Velmora_RoundAttack*& out);

// Deep frees: every text and list inside, pointers left null. Each tolerates null fields.
void velmora_freePkSkills(int8_t count, Velmora_PkSkillInfo*& skills);
void velmora_freePkRole(Velmora_PkRoleInfo& role);
void velmora_freeRoundState(Velmora_RoundState& state);
void velmora_freeRoundStates(int8_t count, Velmora_RoundState*& states);
void velmora_freeRoundAttack(Velmora_RoundAttack& attack);
void velmora_freeRoundAttacks(int8_t count, Velmora_RoundAttack*& attacks);
void velmora_clear_3_1(Velmora_Protocal_3_1* record);
void velmora_clear_3_3(Velmora_Protocal_3_3* record);
void velmora_clear_3_12(Velmora_Protocal_3_12* record);
void velmora_clear_3_13(Velmora_Protocal_3_13* record);
// Clears and frees a record allocated with the tracked allocator; null is ignored.
void velmora_free_3_3(Velmora_Protocal_3_3* record);
