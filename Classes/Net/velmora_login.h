#pragma once
// Family 1: the role list, role creation, entering the game, the map population and a few
// single-purpose messages, with the leave-game message and the server lists.
//
// Decoders take the body after the message code (and after the two leading bytes of 0x1002),
// fill a zeroed record and return 0, or -1 when the message is to be dropped; on -1 the
// record holds nothing to free. Every text and array of a record is a tracked allocation.
#include <cstddef>
#include <cstdint>

#include "Model/VelmoraMapEffect.h"
#include "Model/VelmoraMapHint.h"
#include "Net/Velmora_AreaRoleInfo.h"
#include "Net/Velmora_Protocal_1_7.h"

class VelmoraReader;
class GameSceneRoleLayer;

struct VelmoraSimpleRole {
    int32_t roleId;
    char* name;
    char* level;  // shown as "等级: %s"
    int32_t faction;
    char* lookType;
};

// The role list (0x1006).
struct Velmora_Protocal_1_3 {
    int32_t serverVersion;
    int8_t roleCount;
    VelmoraSimpleRole* roles;  // null when the count is below 1
    int32_t trailing;
};

// Entering the game (0x1002).
struct Velmora_Protocal_1_1 {
    int32_t mapId;
    int32_t mapResId;
    int32_t flip;
    int8_t mapFlag;
    int8_t mapByte;
    int8_t line;
    char* mapText;
    uint32_t state;
    int32_t roleId;
    int32_t x, y;
    char* look;
    char* overlayLook;
    uint8_t r, g, b;
    int32_t nameLen;
    char* name;
    int32_t titleLen;
    char* title;
    int32_t attributes[6];
    int32_t roleCount;
    Velmora_AreaRoleInfo* roles;
    int32_t npcCount;
    Velmora_AreaNpcInfo* npcs;
    int32_t hintCount;
    VelmoraMapHint* hints;
    char* text;  // read, not used
    int32_t effectCount;
    VelmoraMapEffect* effects;
    int32_t maxSpeechTime;
    int32_t speechVolumePercent;
};

struct Velmora_NpcTaskStateSt {
    int32_t npcId;
    int8_t state;
};

// The population of the map just entered (0x102A).
struct Velmora_Protocal_1_21 {
    int32_t mapId;
    int16_t roleCount;
    Velmora_AreaRoleInfo* roles;
    int16_t taskCount;
    Velmora_NpcTaskStateSt* tasks;
    int16_t npcCount;
    Velmora_AreaNpcInfo* npcs;
    int32_t effectCount;
    VelmoraMapEffect* effects;
};

// One game server of a server list (0x0602, 0x1016).
struct Velmora_ServerSt {
    int32_t id;
    char* serverName;
    char* ip;
    int32_t port;
    int8_t isNewServer;
    int8_t hotValue;
    int8_t serverState;
    char* stopMsg;
};

// A server list (0x0602, and 0x1016 after its leading text).
struct Velmora_Protocal_1_11 {
    int16_t count;
    Velmora_ServerSt* servers;
};

// A bound animation for a role on the map (0x105A).
struct Velmora_Protocal_1_42 {
    int32_t roleId;
    char* type;
    uint8_t r, g, b;
};

struct Velmora_Protocal_1_18_Entry {
    char* text;
    int32_t value;
};
struct Velmora_Protocal_1_18 {
    int32_t first;
    int32_t count;
    Velmora_Protocal_1_18_Entry* entries;
};

// The quick-start data of 0x100A; null when empty.
struct Velmora_QuickStartSt {
    int32_t length;
    char* data;
};
extern Velmora_QuickStartSt* g_quickstart;

// Senders: each returns what the frame builder returns (0 sent, -1 nothing sent).
int velmora_send_leaveGame(int32_t roleId);
int velmora_send_1_1(const char* account, int32_t roleId);
int velmora_send_1_3(const char* account, int32_t serverId);
// Parameters as the role creation screen passes them; on the wire the role type comes second.
int velmora_send_1_4(const char* account, const char* nickname, int32_t roleType, const char* empty, const char* imei);
int velmora_send_1_5(int32_t roleId);
int velmora_send_1_8(int32_t a, int32_t b, int8_t c, int16_t d, int16_t e);
int velmora_send_1_9(int32_t roleId);
int velmora_send_1_11(const char* a, const char* b, int32_t c);
int velmora_send_1_13(int32_t roleId);
int velmora_send_1_18(int32_t count, const int32_t* values);
int velmora_send_1_22(int32_t roleId);
int velmora_send_1_24(int32_t roleId, int32_t mapId, int8_t line, int16_t x, int16_t y);
int velmora_send_1_40(const char* account);
int velmora_send_1_44(int32_t roleId);
int velmora_request_serverlist();

// Decoders.
int velmora_receive_1_1(const char* data, long len, Velmora_Protocal_1_1* out);
int velmora_receive_1_3(const char* data, long len, Velmora_Protocal_1_3* out);
int velmora_receive_1_11(const char* data, long len, Velmora_Protocal_1_11* out);
int velmora_receive_1_18(const char* data, long len, Velmora_Protocal_1_18* out);
// Refuses (-1) a population for another map than the one shown, or with no map shown.
int velmora_receive_1_21(const char* data, long len, Velmora_Protocal_1_21* out);
int velmora_receive_1_42(const char* data, long len, Velmora_Protocal_1_42* out);
// The role and NPC entries as 0x1002 carries them, and NPC entries as the map messages do.
bool velmora_readAreaRole(VelmoraReader& in, Velmora_AreaRoleInfo& e);
bool velmora_readAreaNpcWide(VelmoraReader& in, Velmora_AreaNpcInfo& e);
bool velmora_readAreaNpcNarrow(VelmoraReader& in, Velmora_AreaNpcInfo& e);
// Puts an entry's role or NPC on the shown map; the role takes the entry's texts over.
void velmora_addAreaRole(GameSceneRoleLayer* layer, int32_t mapId, Velmora_AreaRoleInfo& e);
void velmora_addAreaNpc(GameSceneRoleLayer* layer, int32_t mapId, Velmora_AreaNpcInfo& e);
// The smallest wire sizes of those entries.
constexpr size_t kAreaRoleWireSize = 31;
constexpr size_t kAreaNpcWideWireSize = 27;
constexpr size_t kAreaNpcNarrowWireSize = 17;

// Free a record's contents (each tolerates null fields) and, for the *_free forms, the record.
void velmora_freeAreaRole(Velmora_AreaRoleInfo& e);
void velmora_freeAreaNpc(Velmora_AreaNpcInfo& e);
void velmora_clear_1_1(Velmora_Protocal_1_1* r);
void velmora_free_1_3(Velmora_Protocal_1_3* r);
void velmora_clear_1_11(Velmora_Protocal_1_11* r);
void velmora_clear_1_18(Velmora_Protocal_1_18* r);
void velmora_clear_1_21(Velmora_Protocal_1_21* r);

// Decoders that also handle their message (dispatcher entries).
int velmora_receive_serverlist(const char* data, long len);
int velmora_receive_1_6(const char* data, long len);
int velmora_receive_1_7(const char* data, long len);
int velmora_receive_1_40(const char* data, long len);
int velmora_receive_1_41(const char* data, long len);
void velmora_quickstart_init();
void velmora_quickstart_deinit();
// The family-1 messages handled with their screens: 0x1002, 0x1006, 0x1014, 0x1016, 0x102A, 0x105A.
void velmora_msgParse_login(unsigned short code, const char* body, long len);
