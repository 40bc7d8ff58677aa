/*
 * Turns a list of actions into one contiguous script by asking for their lengths, allocating the
 * sum and copying the items' bytes in turn. The packer holds a claim on its entries until
 * deleteAllTlv or the destructor drops it. One bad entry leaves no script at all, since a partial
 * request would be misread.
 */
#include "Tlv/TlvPacker.h"

#include <climits>
#include <cstring>

#include "Tlv/Tlv_common.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Ref.h"

TlvPacker::~TlvPacker() { deleteAllTlv(); }

void TlvPacker::addTlv(Tlv_common* tlv) {
    if (!tlv) return;
    if (auto* ref = dynamic_cast<eng::Ref*>(tlv)) ref->retain();
    tlvs.push_back(tlv);
}

int TlvPacker::getTlvDatalen() {
    long total = 0;
    for (Tlv_common* t : tlvs) {
        int n = t->getTlvDatalen();
        if (n < 0) {  // an entry that cannot be an item spoils the whole script
            eng::log("TlvPacker: an entry cannot be an item, script refused");
            return 0;
        }
        total += n;
    }
    if (total > INT_MAX) {
        eng::log("TlvPacker: %ld bytes cannot be one script, refused", total);
        return 0;
    }
    return static_cast<int>(total);
}

char* TlvPacker::getTlvData() {
    int total = getTlvDatalen();
    if (total <= 0) return nullptr;
    auto* script = static_cast<char*>(VELMORA_MALLOC(total));
    if (!script) return nullptr;
    int pos = 0;
    for (Tlv_common* t : tlvs) {
        // The length is asked again and the copy is bounded by the room left, so an action whose
        // length grew since the sum cannot write past the buffer.
        int n = t->getTlvDatalen();
        if (n == 0) continue;
        char* item = t->getTlvData();
        // A missing item would shift or drop the fields of a request: no script at all.
        if (!item || n > total - pos) {
            eng::log("TlvPacker: an item could not be built, script refused");
            VELMORA_FREE(item);
            VELMORA_FREE(script);
            return nullptr;
        }
        std::memcpy(script + pos, item, static_cast<size_t>(n));
        VELMORA_FREE(item);
        pos += n;
    }
    return script;
}

void TlvPacker::deleteAllTlv() {
    std::vector<Tlv_common*> doomed;
    // The list is emptied before anything is released, so a destructor that reaches back here
    // finds no entries.
    doomed.swap(tlvs);
    for (Tlv_common* t : doomed) {
        if (auto* ref = dynamic_cast<eng::Ref*>(t)) ref->release();
        else delete t;
    }
}

char* TlvPacker::pack(std::initializer_list<Tlv_common*> actions, int* len) {
    TlvPacker packer;
    for (Tlv_common* a : actions) packer.addTlv(a);
    char* script = packer.getTlvData();
    if (len) *len = script ? packer.getTlvDatalen() : 0;
    return script;
}
