#pragma once
// Family 4: NPCs and tasks. In use: talking to an NPC (0x1301) and the NPCs' task marks
// (0x131C). The other senders and the task-list decoders have no caller and no message
// code routes to the decoders; they keep the family whole.
//
// Decoders fill a caller-provided record and return 0, or -1 at the first short read or
// failed allocation, with everything they allocated freed and every pointer null.
#include <cstddef>
#include <cstdint>

struct Velmora_TaskEntry3 {
    int32_t id;
    char* text1;
    char* text2;
    char* text3;
    int32_t value;
    int16_t a, b;
};

struct Velmora_TaskEntry2 {
    int32_t id;
    char* text1;
    char* text2;
    int32_t value;
    int16_t a, b;
};

struct Velmora_TaskName {
    int32_t id;
    char* text1;
    char* text2;
};

struct Velmora_Protocal_4_4 {
    int16_t count1;
    Velmora_TaskEntry3* list1;
    int16_t count2;
    Velmora_TaskEntry2* list2;
    int16_t count3;
    Velmora_TaskName* list3;
    int16_t count4;
    Velmora_TaskEntry3* list4;
};

struct Velmora_Protocal_4_8 {
    int32_t a, b;
};

struct Velmora_Protocal_4_9 {
    int32_t a;
    int16_t b, c;
};

struct Velmora_Protocal_4_11 {
    int8_t a;
    int32_t b;
    char* text;
    int8_t c;
    Velmora_TaskEntry3 entry;
};

struct Velmora_Protocal_4_13 {
    int16_t count;
    Velmora_TaskEntry2* list;
};

constexpr size_t kTaskEntry3WireSize = 15;
constexpr size_t kTaskEntry2WireSize = 14;
constexpr size_t kTaskNameWireSize = 6;
constexpr size_t kNpcTaskStateWireSize = 5;

// Senders; each returns what the frame builder returns (0 sent, -1 nothing sent).
int velmora_send_4_1(int32_t ownRoleId, int32_t npcId);  // talk to an NPC
int velmora_send_4_4(int32_t a);
int velmora_send_4_5(int32_t a, int32_t b);
int velmora_send_4_6(int32_t a, int32_t b);
int velmora_send_4_10(int32_t a, int32_t b);
int velmora_send_4_13(int32_t a);  // the one sender of the family without the hall word
int velmora_send_4_15(int32_t a);

// 0x131C: sets the task mark of every listed NPC on the map; NPCs not on it are skipped.
int velmora_receive_4_14(const char* data, long len);

int velmora_receive_4_4(const char* data, long len, Velmora_Protocal_4_4* record);
int velmora_receive_4_8(const char* data, long len, Velmora_Protocal_4_8* record);
int velmora_receive_4_9(const char* data, long len, Velmora_Protocal_4_9* record);
int velmora_receive_4_11(const char* data, long len, Velmora_Protocal_4_11* record);
int velmora_receive_4_13(const char* data, long len, Velmora_Protocal_4_13* record);

void velmora_clear_4_4(Velmora_Protocal_4_4* record);
void velmora_clear_4_11(Velmora_Protocal_4_11* record);
void velmora_clear_4_13(Velmora_Protocal_4_13* record);
