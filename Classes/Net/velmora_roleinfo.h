#pragma once
// The role information messages: routed here by the dispatcher, still to be decoded.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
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

int velmora_receive_6_2(const char* data, long len);
int velmora_receive_6_13(const char* data, long len);
