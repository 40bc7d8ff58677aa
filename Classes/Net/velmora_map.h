#pragma once
// Family 2: map presence. The client uploads the main role's position and steps; the server
// says where the other roles of the map and line walk (0x1102), answers a question about
// one role (0x1104) and sends area updates of roles and NPCs (0x110C).
//
// Decoders take the body after the message code and fill a caller-provided record; they
// return 0, or -1 when the message is to be dropped, and then the record holds nothing to
// free (every pointer null). Texts and arrays are tracked and belong to the caller.
#include <cstddef>
#include <cstdint>

#include "Net/Velmora_AreaRoleInfo.h"

struct velmoraPointSt;

// One role of 0x1102, walking to (x, y).
struct Velmora_MoveInfo {
    int32_t roleId;
    char* look;
    char* overlayLook;
    uint8_t r, g, b;
    uint32_t state;   // bit 1: follows a team leader
    int8_t teamStep;  // place behind the leader, 0 walking alone
    int32_t x, y;
};

// 0x1102, positions of other roles.
struct Velmora_Protocal_2_2 {
    int32_t mapId;
    int8_t line;
    int8_t count;
    Velmora_MoveInfo* entries;  // null when count is below 1
};

// 0x1104, one role's state, name and title.
struct Velmora_Protocal_2_3 {
    int32_t roleId;
    uint32_t state;
    int32_t nameLen;
    char* name;
    int32_t titleLen;
    char* title;
};

// A role's new state word in an area update.
struct Velmora_RoleState {
    int32_t roleId;
    uint32_t state;
};

// 0x110C, area update: five lists, applied in this order.
struct Velmora_Protocal_2_8 {
    int32_t mapId;
    int8_t line;
    int8_t goneRoleCount;
    int32_t* goneRoleIds;
    int8_t newRoleCount;
    Velmora_AreaRoleInfo* newRoles;
    int8_t stateCount;
    Velmora_RoleState* states;
    int8_t goneNpcCount;
    int32_t* goneNpcIds;
    int8_t newNpcCount;
    Velmora_AreaNpcInfo* newNpcs;
};

constexpr size_t kMoveInfoWireSize = 24;
constexpr size_t kRoleStateWireSize = 8;

// Senders; each returns what the frame builder returns (0 sent, -1 nothing sent).
// 0x1101, only while the map scene holds a loaded map.
int velmora_send_2_1(int32_t roleId, int32_t x, int32_t y);
// 0x1103, only while GameScene::isSceneMapReady().
int velmora_send_2_3(int32_t ownRoleId, int32_t otherRoleId);
// 0x110D, the step report.
int velmora_send_2_9(int32_t mapId, int8_t line, int32_t roleId);

// 0x1102 and 0x110C for another map or line, or without a loaded map: -1 before anything
// is allocated.
int velmora_receive_2_2(const char* data, long len, Velmora_Protocal_2_2* record);
int velmora_receive_2_3(const char* data, long len, Velmora_Protocal_2_3* record);
int velmora_receive_2_8(const char* data, long len, Velmora_Protocal_2_8* record);

void velmora_freeMoveInfo(Velmora_MoveInfo& entry);
void velmora_clear_2_2(Velmora_Protocal_2_2* record);
void velmora_clear_2_3(Velmora_Protocal_2_3* record);
void velmora_clear_2_8(Velmora_Protocal_2_8* record);

// A team follower's path, shortened so that it ends `distance` pixels before its last
// point, measured along the path from the role's own position (fromX, fromY). Works in
// place: returns the new point count (the array keeps its block), or 0 when the whole path
// is shorter than the distance (the caller drops it).
int velmora_shortenPath(int32_t fromX, int32_t fromY, int count, velmoraPointSt* points, int64_t distance);

// The map-presence and battle messages: 0x1102, 0x1104, 0x110C, 0x1202, 0x1206, 0x120A,
// 0x1216, 0x1218, 0x121A.
void velmora_msgParse_map(unsigned short code, const char* body, long len);
