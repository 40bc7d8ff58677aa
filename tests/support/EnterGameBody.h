#pragma once
// The body of the enter-game message (0x1002) as the server writes it, field by field,
// with the parts a test changes kept apart.
#include <cstdint>
#include <string>

#include "support/WireBytes.h"

namespace support {

struct EnterGameBody {
    int mapId = 5;
    int resId = 1005;
    int flip = 1;
    int roleId = 77;
    int x = 300, y = 400;
    std::string look = "m02", overlay = "wing";
    std::string name = "hero", title = "title";
    int line = 4;
    uint32_t state = 0x12;  // bit 1: the role follows a team leader
    std::string roles;  // count and entries
    std::string npcs;
    std::string hints;
    std::string effects;
    std::string body(int byte0, int byte1) const {
        return WireBytes()
            .u8(byte0).u8(byte1)
            .i32(mapId).i32(resId).i32(flip).u8(2).u8(3).u8(line)
            .str8("mapname")
            .i32(state).i32(roleId).i32(x).i32(y)
            .str16(look).str16(overlay).u8(9).u8(8).u8(7)
            .str32(name).str32(title)
            .i32(1).i32(2).i32(3).i32(4).i32(5).i32(6)
            .raw(roles.empty() ? WireBytes().i32(0).str() : roles)
            .raw(npcs.empty() ? WireBytes().i32(0).str() : npcs)
            .raw(hints.empty() ? WireBytes().i32(0).str() : hints)
            .str16("unused")
            .raw(effects.empty() ? WireBytes().i32(0).str() : effects)
            .i32(30).i32(80);
    }
    // The windowed tests' main role: 云游侠, titled 新手, at (1500, 1000) on map 9002 in the
    // look "xzn", alone until the test adds roles, NPCs or effects.
    static EnterGameBody heroOn9002() {
        EnterGameBody e;
        e.mapId = e.resId = 9002;
        e.flip = 0;
        e.roleId = 1;
        e.x = 1500;
        e.y = 1000;
        e.look = "xzn";
        e.overlay = "";
        e.state = 0;
        e.name = "云游侠";
        e.title = "新手";
        return e;
    }
    // One player entry of the roles list.
    static std::string player(int id, int x, int y, const char* look, const char* name, const char* title = "") {
        return WireBytes().i32(id).i32(x).i32(y).str16(look).str16("").u8(1).u8(2).u8(3).i32(0).str32(name).str32(title);
    }
    // One NPC entry of the NPCs list.
    static std::string npc(int id, int taskState, int x, int y, const char* look, int facing, const char* name) {
        return WireBytes().i32(id).u8(0).i32(taskState).i32(x).i32(y).str16(look).i32(facing).str32(name);
    }
    // One map effect entry.
    static std::string effect(int x, int y, const char* name) { return WireBytes().i32(x).i32(y).str8(name); }
};

// The build's generated resources (pictures, test maps 9001 and 9002, animations) are
// searched first; false when the build has none.
bool useGeneratedResources();

} // namespace support
