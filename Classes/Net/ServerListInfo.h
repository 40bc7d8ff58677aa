#pragma once
// The game servers of a successful account reply. The list, its entry array and every
// string are tracked allocations; an empty string is kept as null.
#include <cstdint>

struct ServerInfo {
    int32_t id;
    char* name;
    char* ip;
    int32_t port;
    int32_t ancStat;
    int8_t netStat;  // the low byte of the reply's value
    char* msg;
};

struct ServerListInfo {
    int16_t count;
    ServerInfo* entries;
};

// Frees the strings of every entry, the entries and the list; null does nothing.
void velmora_freeServerList(ServerListInfo* list);
