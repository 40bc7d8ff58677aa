/*
 * Frees a server list from the inside out, strings before the array that holds their pointers; a
 * null array skips the loop.
 */
#include "Net/ServerListInfo.h"

#include "Util/velmora_mem.h"

void velmora_freeServerList(ServerListInfo* list) {
    if (!list) return;
    for (int i = 0; list->entries && i < list->count; ++i) {
        VELMORA_FREE(list->entries[i].name);
        VELMORA_FREE(list->entries[i].ip);
        VELMORA_FREE(list->entries[i].msg);
    }
    VELMORA_FREE(list->entries);
    VELMORA_FREE(list);
}
