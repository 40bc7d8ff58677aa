#include "Net/velmora_roleinfo.h"

#include "Util/velmora_mem.h"
#include "eng/Log.h"

void velmora_free_6_13(Velmora_Protocal_6_13* r) {
    if (!r) return;
    for (char* text : {r->level, r->roleIdText, r->text3, r->sect, r->gang, r->master, r->spouse, r->title, r->mood})
        VELMORA_FREE(text);
    for (int i = 0; r->items && i < r->itemCount; ++i) VELMORA_FREE(r->items[i].script);
    VELMORA_FREE(r->items);
    VELMORA_FREE(r);
}

// Not decoded yet: the body is only counted.
int velmora_receive_6_2(const char*, long len) {
    eng::log("velmora_receive_6_2: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_6_13(const char*, long len) {
    eng::log("velmora_receive_6_13: %ld bytes, not decoded yet", len);
    return 0;
}
