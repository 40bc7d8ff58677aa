#pragma once
// The requests the map world makes of other parts whose builders live with their own
// message families and windows: the position upload (0x1101), the step report (0x110D),
// the talk to an NPC (0x1301), the player menu's request (0x1501) and the list window that
// lets the player choose among several NPCs. Each is the real operation; tests put
// recorders in their place.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The NPC choice: a list window with one entry per NPC; each entry's script fills the send
// buffer, OK sends it as 0x1301 and closes the window, cancel closes it.
struct NpcChoice {
    std::string title, okCaption, cancelCaption;
    int width = 0, height = 0;
    struct Entry {
        int id = 0;
        std::string text;    // the NPC's name bytes
        std::string script;  // script bytes
    };
    std::vector<Entry> entries;
    std::string okScript, cancelScript;
};

struct MapWorldRequests {
    std::function<int(int32_t roleId, int32_t x, int32_t y)> position;
    std::function<int(int32_t mapId, int8_t line, int32_t roleId)> stepReport;
    std::function<int(int32_t ownRoleId, int32_t npcId)> talkToNpc;
    std::function<int(int32_t targetRoleId, int32_t ownRoleId, int32_t kind)> roleInfo;
    std::function<void(const NpcChoice&)> chooseNpc;
};

MapWorldRequests& mapWorldRequests();
// Back to the defaults (also at every engine reset).
void resetMapWorldRequests();
