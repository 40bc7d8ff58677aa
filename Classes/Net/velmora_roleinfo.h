#pragma once
// The role information messages: the information requests, the player details that the
// details panel shows, and the role details that nothing reads. Main thread only.
#include <cstdint>

// One script of the player details, read with ">HiHp"; the script is tracked.
struct Velmora_ScriptItem {
    uint16_t id;
    int32_t value;
    uint16_t scriptLen;
    char* script;
};

// Player details (0x151A), allocated by the decoder; the details panel owns it. Every
// text is tracked; the wire lengths of the nine texts are not kept.
struct Velmora_Protocal_6_13 {
    uint16_t first;
    int32_t value1;
    int32_t friendCount;
    uint16_t value2;
    char* level;
    char* roleIdText;
    char* text3;
    char* sect;
    char* gang;
    char* master;
    char* spouse;
    char* title;
    char* mood;
    uint16_t itemCount;
    Velmora_ScriptItem* items;  // null when the count is 0
};

// Frees the record with its texts and items; null does nothing.
void velmora_free_6_13(Velmora_Protocal_6_13* r);

// A text and a small number, read with ">bpb"; the text is tracked.
struct Velmora_NamedValue {
    char* name;
    int8_t value;
};

// Role details (0x1504). No part of the client reads them: the decoder frees the record
// as soon as it is read.
struct Velmora_Protocal_6_2 {
    char* text1;  // the first four texts have 8-bit lengths on the wire
    char* text2;
    char* text3;
    int16_t value1;
    char* text4;
    int32_t values[23];
    uint16_t value2;
    int8_t count1;
    Velmora_NamedValue* list1;  // null when the count is below 1
    int8_t count2;
    Velmora_NamedValue* list2;
    char* text5;  // a 16-bit length on the wire
};
void velmora_free_6_2(Velmora_Protocal_6_2* r);

// Caller-provided; no message code routes to its decoder.
struct Velmora_Protocal_6_6 {
    uint16_t hallWord;
    int32_t value;
};

// 0x1501: the information request: the role asked about, the own role, and the kind (4:
// the player details, answered with 0x151A; from the map's role menu, the entry chosen).
int velmora_send_6_1(int32_t targetRoleId, int32_t ownRoleId, int32_t kind);
int velmora_send_6_2(int32_t a);                          // 0x1503
int velmora_send_6_5(int32_t a, int8_t b, int32_t c);     // 0x1509
int velmora_send_6_9(int32_t a, int32_t b);               // 0x1511: b goes first, then a
int velmora_send_6_12(int32_t roleId, int32_t value);     // 0x1517: the own details, with 1
int velmora_send_6_13(int32_t a, int32_t b);              // 0x1519
int velmora_send_6_17(int32_t a, int8_t b, int16_t c);    // 0x1521
int velmora_send_6_21(int32_t a);                         // 0x1529
int velmora_send_6_23(int32_t a);                         // 0x152D, without the hall word

// Each takes the body after the message code and returns 0, or -1 to drop the message;
// whatever a failed decode allocated is freed.
// 0x1504: decoded and freed.
int velmora_receive_6_2(const char* data, long len);
// 0x151A: to the open details panel, or a new one on the running scene.
int velmora_receive_6_13(const char* data, long len);
int velmora_receive_6_6(const char* data, long len, Velmora_Protocal_6_6* record);
