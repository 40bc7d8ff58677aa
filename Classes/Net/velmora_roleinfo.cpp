/*
 * Decodes role messages and sends the requests for them. The decoder for 6-13 allocates a record,
 * fills it and hands it to FriendInfoLayer, while the one for 6-2 reads its record through to
 * check the body and then frees it. The 6-6 decoder fills a record of the caller and allocates
 * nothing. A failed decode of the two allocated records ends in the same velmora_free function
 * that releases a complete one, so those functions have to cope with records that were only partly
 * read.
 */
#include "Net/velmora_roleinfo.h"

#include <cstring>

#include "Net/PanelDelivery.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/FriendInfoLayer.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// 2 + 4 + 2 bytes. Like the next constant it is the least an element can take, as a text only adds
// to it.
constexpr size_t kScriptItemWireSize = 8;  // ">HiHp" with an empty script
constexpr size_t kNamedValueWireSize = 2;  // ">bpb" with an empty text

bool readScriptItem(VelmoraReader& in, Velmora_ScriptItem& it) {
    return in.read<">HiHp">(&it.id, &it.value, &it.scriptLen, &it.script);
}
void freeScriptItem(Velmora_ScriptItem& it) { VELMORA_FREE(it.script); }

bool readNamedValue(VelmoraReader& in, Velmora_NamedValue& v) {
    int8_t len8 = 0;
    return in.read<">bpb">(&len8, &v.name, &v.value);
}
void freeNamedValue(Velmora_NamedValue& v) { VELMORA_FREE(v.name); }

// The list pointer is passed by value, so the caller's copy is not set to null. That suits
// velmora_free_6_2, which frees the record itself right afterwards.
void freeNamedValues(int count, Velmora_NamedValue* list) {
    for (int i = 0; list && i < count; ++i) freeNamedValue(list[i]);
    VELMORA_FREE(list);
}
} // namespace

// Frees the record itself too, so it must come from VELMORA_MALLOC and must not be used
// afterwards. Items are visited before their array goes, because each one owns a script.
void velmora_free_6_13(Velmora_Protocal_6_13* r) {
    if (!r) return;
    for (char* text : {r->level, r->roleIdText, r->text3, r->sect, r->gang, r->master, r->spouse, r->title, r->mood})
        VELMORA_FREE(text);
    for (int i = 0; r->items && i < r->itemCount; ++i) freeScriptItem(r->items[i]);
    VELMORA_FREE(r->items);
    VELMORA_FREE(r);
}

void velmora_free_6_2(Velmora_Protocal_6_2* r) {
    if (!r) return;
    for (char* text : {r->text1, r->text2, r->text3, r->text4, r->text5}) VELMORA_FREE(text);
    freeNamedValues(r->count1, r->list1);
    freeNamedValues(r->count2, r->list2);
    VELMORA_FREE(r);
}

// ---- decoders -----------------------------------------------------------------------------

int velmora_receive_6_13(const char* data, long len) {
    auto* r = static_cast<Velmora_Protocal_6_13*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_6_13)));
    if (!r) return -1;
    VelmoraReader in = VELMORA_READER(data, len);
    uint16_t l = 0;
    // All nine text lengths land in the same local, each overwriting the one before, and none is
    // kept. With empty texts and no items the body is 2 + 4 + 4 + 2 + 9 * 2 + 2 = 32 bytes.
    bool ok = in.read<">HiiHHpHpHpHpHpHpHpHpHpH">(&r->first, &r->value1, &r->friendCount, &r->value2, &l, &r->level,
                      &l, &r->roleIdText, &l, &r->text3, &l, &r->sect, &l, &r->gang, &l, &r->master, &l, &r->spouse,
                      &l, &r->title, &l, &r->mood, &r->itemCount) &&
              in.list(r->itemCount, kScriptItemWireSize, r->items, readScriptItem, freeScriptItem, VelmoraReader::Negative::empty);
    if (!ok) {
        eng::log("velmora_receive_6_13: body of %ld bytes refused", len);
        r->itemCount = 0;  // a failed list leaves no items
        velmora_free_6_13(r);
        return -1;
    }
    // From here on the record is no longer this function's to free; the matching free function
    // goes along with it.
    deliverToPanel<FriendInfoLayer>(r, velmora_free_6_13, "velmora_receive_6_13");
    return 0;
}

int velmora_receive_6_2(const char* data, long len) {
    auto* r = static_cast<Velmora_Protocal_6_2*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_6_2)));
    if (!r) return -1;
    VelmoraReader in = VELMORA_READER(data, len);
    int8_t len8 = 0;
    int16_t len16 = 0;
    int32_t* v = r->values;
    // Four texts with 8-bit lengths, then 23 values, then the first count. The smallest whole body
    // is 6 + 92 + 3 + 1 + 2 = 104 bytes, the last two parts being the second count and the length
    // of the closing text.
    bool ok = in.read<">bpbpbphbp">(&len8, &r->text1, &len8, &r->text2, &len8, &r->text3, &r->value1, &len8,
                      &r->text4) &&
              in.read<">iiiiiiiiiiiiiiiiiiiiiii">(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                      &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17], &v[18], &v[19], &v[20],
                      &v[21], &v[22]) &&
              in.read<">Hb">(&r->value2, &r->count1);
    if (ok) {
        // A count below 1 becomes 0 before the list is read, so -1 is an empty list and not an
        // error. The second count can only be read once the first list has been passed.
        if (r->count1 < 1) r->count1 = 0;
        ok = in.list(r->count1, kNamedValueWireSize, r->list1, readNamedValue, freeNamedValue, VelmoraReader::Negative::empty) &&
             in.read<">b">(&r->count2);
    }
    if (ok) {
        if (r->count2 < 1) r->count2 = 0;
        ok = in.list(r->count2, kNamedValueWireSize, r->list2, readNamedValue, freeNamedValue, VelmoraReader::Negative::empty) &&
             in.read<">hp">(&len16, &r->text5);
    }
    if (!ok) eng::log("velmora_receive_6_2: body of %ld bytes refused", len);
    // Nothing in the client reads the role details.
    velmora_free_6_2(r);
    // The record is gone by now, so the result comes from the flag alone.
    return ok ? 0 : -1;
}

int velmora_receive_6_6(const char* data, long len, Velmora_Protocal_6_6* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    // The hall word is read directly and not through velmora_readHallWord because the record keeps
    // it. The record owns no memory, so each failure can return without cleaning up.
    if (!in.read<">H">(&r->hallWord)) return -1;
    if (!zqCheckHallStat(r->hallWord)) {
        eng::log("velmora_receive_6_6: hall word %u refused", static_cast<unsigned>(r->hallWord));
        return -1;
    }
    return in.read<">i">(&r->value) ? 0 : -1;
}

// ---- senders ------------------------------------------------------------------------------

namespace table = velmora::table;

// All three arguments have the same type, so the compiler will not notice a swapped pair: the role
// asked about goes first, the own role second.
int velmora_send_6_1(int32_t targetRoleId, int32_t ownRoleId, int32_t kind) {
    return table::send_6_1.send(targetRoleId, ownRoleId, kind);
}
int velmora_send_6_2(int32_t a) { return table::send_6_2.send(a); }
int velmora_send_6_5(int32_t a, int8_t b, int32_t c) { return table::send_6_5.send(a, b, c); }
int velmora_send_6_9(int32_t a, int32_t b) { return table::send_6_9.send(b, a); }
// The third field is a constant. It is written as int32_t{1} to give it the same explicit 32-bit
// type as the two arguments before it.
int velmora_send_6_12(int32_t roleId, int32_t value) { return table::send_6_12.send(roleId, value, int32_t{1}); }
int velmora_send_6_13(int32_t a, int32_t b) { return table::send_6_13.send(a, b); }
int velmora_send_6_17(int32_t a, int8_t b, int16_t c) { return table::send_6_17.send(a, b, c); }
int velmora_send_6_21(int32_t a) { return table::send_6_21.send(a); }
int velmora_send_6_23(int32_t a) { return table::send_6_23.send(a); }
