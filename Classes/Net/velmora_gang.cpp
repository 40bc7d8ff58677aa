#include "Net/velmora_gang.h"

#include "Util/velmora_mem.h"
#include "eng/Log.h"

void velmora_free_15_2(Velmora_Protocal_15_2* r) {
    if (!r) return;
    for (int i = 0; r->members && i < r->memberCount; ++i) {
        VELMORA_FREE(r->members[i].text1);
        VELMORA_FREE(r->members[i].text2);
    }
    for (int i = 0; r->skills && i < r->skillCount; ++i) {
        VELMORA_FREE(r->skills[i].text1);
        VELMORA_FREE(r->skills[i].text2);
        VELMORA_FREE(r->skills[i].text3);
    }
    for (int i = 0; r->entries && i < r->entryCount; ++i) VELMORA_FREE(r->entries[i].text);
    VELMORA_FREE(r->members);
    VELMORA_FREE(r->skills);
    VELMORA_FREE(r->entries);
    VELMORA_FREE(r->gangName);
    VELMORA_FREE(r->level);
    VELMORA_FREE(r->pubinfo);
    VELMORA_FREE(r->master);
    VELMORA_FREE(r);
}

void velmora_free_15_12(Velmora_Protocal_15_12* r) {
    if (!r) return;
    for (int i = 0; r->gangs && i < r->count; ++i) {
        VELMORA_FREE(r->gangs[i].gangName);
        VELMORA_FREE(r->gangs[i].level);
        VELMORA_FREE(r->gangs[i].message);
    }
    VELMORA_FREE(r->gangs);
    VELMORA_FREE(r);
}

// Not decoded yet: the body is only counted.
int velmora_receive_15_2(const char*, long len) {
    eng::log("velmora_receive_15_2: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_15_12(const char*, long len) {
    eng::log("velmora_receive_15_12: %ld bytes, not decoded yet", len);
    return 0;
}
