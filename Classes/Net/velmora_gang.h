#pragma once
// The gang messages: routed here by the dispatcher, still to be decoded.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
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

// Free the record with every array and text it holds; null does nothing.
void velmora_free_15_2(Velmora_Protocal_15_2* r);
void velmora_free_15_12(Velmora_Protocal_15_12* r);

int velmora_receive_15_2(const char* data, long len);
int velmora_receive_15_12(const char* data, long len);
