#pragma once
// The gang messages: the own gang and the gang list, which open or refresh their panels,
// two decoders without a message code, and the gang requests. Main thread only.
#include <cstdint>

// Every text below is a tracked allocation owned by the record's holder.

struct Velmora_GangMember {  // ">iHbbpbpii"
    int32_t roleId;
    uint16_t value1;
    int8_t value2;
    char* text1;
    char* text2;
    int32_t value3;
    int32_t value4;
};

struct Velmora_GangSkill {  // ">ibpbpbpi"
    int32_t value1;
    char* text1;
    char* text2;
    char* text3;
    int32_t value2;
};

struct Velmora_GangEntry {  // ">iHbpi"
    int32_t value1;
    uint16_t value2;
    char* text;
    int32_t value3;
};

// Gang information (0x1E04), allocated by the decoder; the own-gang panel owns it.
struct Velmora_Protocal_15_2 {
    int32_t value1;
    int32_t value2;
    char* gangName;
    char* level;
    int16_t curMemberNum;
    int16_t maxMemberNum;
    int32_t value3;
    int32_t value4;
    char* pubinfo;
    char* master;
    int16_t value5;
    int8_t memberCount;
    Velmora_GangMember* members;  // null when the count is below 1
    int8_t skillCount;
    Velmora_GangSkill* skills;
    int8_t entryCount;
    Velmora_GangEntry* entries;
};

// One gang of a gang list page, read with ">ibpbpiiiihp".
struct Velmora_GangListItem {
    int32_t gangId;
    char* gangName;
    char* level;
    int32_t curMemberNum;
    int32_t maxMemberNum;
    int32_t buildValue;
    int32_t money;
    int16_t messagelen;
    char* message;
};

// A page of the gang list (0x1E18), allocated by the decoder; the gang list panel owns it.
struct Velmora_Protocal_15_12 {
    int32_t value1;
    int32_t value2;
    int8_t count;
    Velmora_GangListItem* gangs;  // null when the count is below 1
};

// A page of members; caller-provided, no message code routes to its decoder.
struct Velmora_Protocal_15_4 {
    int16_t value1;
    int16_t value2;
    int8_t memberCount;
    Velmora_GangMember* members;  // null when the count is below 1
};

// Caller-provided, no message code routes to its decoder.
struct Velmora_Protocal_15_10 {
    int8_t entryCount;
    Velmora_GangEntry* entries;  // null when the count is below 1
};

// Free the record with every array and text it holds; null does nothing.
void velmora_free_15_2(Velmora_Protocal_15_2* r);
void velmora_free_15_12(Velmora_Protocal_15_12* r);
// Free what the record holds and zero it; null does nothing.
void velmora_clear_15_4(Velmora_Protocal_15_4* r);
void velmora_clear_15_10(Velmora_Protocal_15_10* r);

// Each takes the body after the message code and returns 0, or -1 to drop the message
// (hall word refused, short data, no memory); whatever a failed decode allocated is freed.
// 0x1E04 and 0x1E18: to the open panel, or a new one on the running scene.
int velmora_receive_15_2(const char* data, long len);
int velmora_receive_15_12(const char* data, long len);
int velmora_receive_15_4(const char* data, long len, Velmora_Protocal_15_4* record);
int velmora_receive_15_10(const char* data, long len, Velmora_Protocal_15_10* record);

// The gang requests, fields in wire order, each with the hall word. Nothing in the client
// calls them: the notice editor sends 0x1E05 as a script reply.
int velmora_send_15_3(int32_t a, int16_t textLen, const char* text);  // 0x1E05
int velmora_send_15_4(int32_t a, int32_t b);                          // 0x1E07
int velmora_send_15_5(int32_t a, int16_t textLen, const char* text);  // 0x1E09
int velmora_send_15_6(int32_t a, int32_t b, int32_t c);               // 0x1E0B
int velmora_send_15_7(int32_t a, int32_t b, int32_t c, int32_t d);    // 0x1E0D
int velmora_send_15_8(int32_t a, int32_t b, int32_t c);               // 0x1E0F
int velmora_send_15_9(int32_t a, int32_t b);                          // 0x1E11
int velmora_send_15_13(int32_t a, int32_t b);                         // 0x1E19
int velmora_send_15_14(int32_t a, int32_t b);                         // 0x1E1B
int velmora_send_15_16(int32_t a, int32_t b);                         // 0x1E1F
int velmora_send_15_17(int32_t a, int32_t b);                         // 0x1E21
int velmora_send_15_22(int32_t a);                                    // 0x1E2B
