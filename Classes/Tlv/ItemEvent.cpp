/*
 * Converts lists of id, text and script entries between wire bytes and records that own their
 * strings. read appends an entry only once it is complete. wireSize and pack belong together: the
 * caller sizes the buffer with one and fills it with the other, and both need the same
 * storedTextLen, because textBytes picks the text length by it.
 */
#include "Tlv/ItemEvent.h"

#include <climits>
#include <cstring>

#include "Tlv/TlvValueReader.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"

ItemEvent::~ItemEvent() {
    VELMORA_FREE(text);
    VELMORA_FREE(script);
}

namespace ItemEvents {

bool read(TlvValueReader& r, int count, ItemEventList& out) {
    for (int i = 0; i < count; ++i) {
        if (r.remaining() < static_cast<size_t>(ItemEvent::kMinWireSize)) {
            // What is left cannot hold one more entry; nothing of it is allocated.
            return false;
        }
        auto e = std::make_unique<ItemEvent>();
        e->id = r.i32();
        e->text = r.str16(&e->textLen);
        e->script = r.str32(&e->scriptLen);
        // The unfinished entry still belongs to e, so returning here also frees any string it
        // already holds.
        if (!r.ok()) return false;
        out.push_back(std::move(e));
    }
    return true;
}

std::unique_ptr<ItemEvent> make(int id, char* text, int textLen, char* script, int scriptLen) {
    auto e = std::make_unique<ItemEvent>();
    e->id = id;
    e->text = text;
    e->textLen = text && textLen > 0 ? textLen : 0;
    e->script = script;
    e->scriptLen = script && scriptLen > 0 ? scriptLen : 0;
    return e;
}

namespace {
long textBytes(const ItemEvent& e, bool stored) { return stored ? e.textLen : velmora_strlen(e.text); }
} // namespace

long wireSize(const ItemEventList& items, bool storedTextLen) {
    long total = 0;
    // A 3-byte text and a 5-byte script make 10 + 3 + 5 = 18 bytes.
    for (const auto& e : items) total += ItemEvent::kMinWireSize + textBytes(*e, storedTextLen) + e->scriptLen;
    return total;
}

bool pack(char* at, long room, const ItemEventList& items, bool storedTextLen) {
    for (const auto& e : items) {
        long n = textBytes(*e, storedTextLen);
        long size = ItemEvent::kMinWireSize + n + e->scriptLen;
        // Passing this check means size <= room <= INT_MAX, so the cast below loses nothing.
        if (size > room || room > INT_MAX) return false;
        int wrote = VELMORA_PACK(at, static_cast<int>(size), ">iHpip", e->id, static_cast<int>(n), e->text, e->scriptLen,
                                 e->script);
        if (wrote != size) return false;
        at += size;
        room -= size;
    }
    return true;
}

} // namespace ItemEvents
