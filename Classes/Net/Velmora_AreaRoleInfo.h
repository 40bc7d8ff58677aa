#pragma once
#include <cstdint>

// A player already on a map (0x1002, 0x102A and the map messages). Texts are tracked
// allocations that belong to whoever holds the entry until a role takes them over.
struct Velmora_AreaRoleInfo {
    int32_t roleId;
    int32_t x;
    int32_t y;
    char* look;         // body animation name
    char* overlayLook;  // bound animation name, empty for none
    uint8_t r, g, b;    // overlay tint
    uint32_t state;
    int32_t nameLen;
    char* name;
    int32_t titleLen;
    char* title;
};

// An NPC of a map. The wire of 0x1002 is wider than that of the map messages.
struct Velmora_AreaNpcInfo {
    int32_t npcId;
    int8_t kind;
    int32_t taskState;
    int32_t x;
    int32_t y;
    char* look;
    int32_t facing;  // 0: direction 2, otherwise direction 6
    int32_t nameLen;
    char* name;
};
