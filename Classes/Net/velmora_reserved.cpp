/*
 * Turns argument lists into outgoing frames and received bodies into C records. Each sender passes
 * its arguments to an entry of velmora::table; those for 7-10 and 14-12 also append a run of bytes
 * or values through a callback. Each decoder zeroes the caller's record and reads the fields in
 * wire order through chained conditions, so the first failure stops the rest, and the matching
 * clear function then releases what was read. Counted lists go through velmora_readCounted with a
 * read and a free function per element type. A record that was decoded stays with the caller, who
 * releases it with that same clear function.
 */
#include "Net/velmora_reserved.h"

#include <cstring>

#include "Net/velmora_counted.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

namespace {
// Returns -1 so that a decoder can log and leave in one statement. The reader is passed along
// because its position shows how far into the body the reading got.
int refused(const char* what, long len, const VelmoraReader& in) {
    eng::log("%s refused: body of %ld bytes, stopped at byte %zu", what, len, in.consumed());
    return -1;
}

bool readValue(VelmoraReader& in, int32_t& v) { return in.read<">i">(&v); }
// An s32 owns no memory, but velmora_readCounted takes a free function with every read function,
// so an empty one is passed.
void freeValue(int32_t&) {}

// Both lists share the one count n, which has to be read before either of them. With n = 2 an
// element takes 1 + 1 + 8 + 8 + 4 = 22 bytes.
bool readValueLists(VelmoraReader& in, Velmora_ValueLists& e) {
    return in.read<">bb">(&e.first, &e.n) && velmora_readCounted(in, e.n, 4, e.values1, readValue, freeValue) &&
           velmora_readCounted(in, e.n, 4, e.values2, readValue, freeValue) && in.read<">i">(&e.last);
}
void freeValueLists(Velmora_ValueLists& e) {
    VELMORA_FREE(e.values1);
    VELMORA_FREE(e.values2);
    e.values1 = e.values2 = nullptr;
}
// The least an element can take: one byte each for first and n, four for last, and no values.
constexpr size_t kValueListsWireSize = 6;

// The two 8-bit text lengths stay in locals and are not kept. With both texts empty an entry takes
// 1 + 1 + 4 = 6 bytes, the size velmora_receive_17_5 passes for it.
bool readEntry17(VelmoraReader& in, Velmora_Protocal_17_5_Entry& e) {
    int8_t n1 = 0, n2 = 0;
    return in.read<">bpbpi">(&n1, &e.text1, &n2, &e.text2, &e.value);
}
void freeEntry17(Velmora_Protocal_17_5_Entry& e) {
    VELMORA_FREE(e.text1);
    VELMORA_FREE(e.text2);
    e.text1 = e.text2 = nullptr;
}

bool readFive(VelmoraReader& in, Velmora_FiveValues& f) {
    return in.read<">iiiii">(&f.v[0], &f.v[1], &f.v[2], &f.v[3], &f.v[4]);
}
void freeFive(Velmora_FiveValues&) {}
} // namespace

// ---- senders --------------------------------------------------------------------------------

int velmora_send_7_1(int32_t a, int32_t b) { return velmora::table::send_7_1.send(a, b); }

// A non-null pointer must have at least 15 readable bytes behind it, since the length is not
// passed and cannot be checked here.
int velmora_send_7_10(int32_t a, int32_t b, const uint8_t* bytes) {
    // Fifteen bytes behind the two values; none given: fifteen zeros.
    return velmora::table::send_7_10.sendWith(
        15,
        [&](VelmoraFrame& f) {
            // Both branches are uint8_t. With a plain 0 the expression would become an int instead
            // of the single byte that B stands for.
            for (int i = 0; i < 15; ++i) f.put<">B">(bytes ? bytes[i] : uint8_t{0});
        },
        a, b);
}

int velmora_send_7_16(int32_t a, int32_t b, int32_t c, int32_t d) {
    return velmora::table::send_7_16.send(a, b, c, d);
}
int velmora_send_7_20(int32_t a, int32_t b, int32_t c) { return velmora::table::send_7_20.send(a, b, c); }
int velmora_send_7_22(int32_t a, int32_t b, int32_t c) { return velmora::table::send_7_22.send(a, b, c); }
int velmora_send_7_23(int32_t a, int32_t b) { return velmora::table::send_7_23.send(a, b); }
int velmora_send_8_1(int32_t a) { return velmora::table::send_8_1.send(a); }
int velmora_send_9_12(int32_t a, int32_t b) { return velmora::table::send_9_12.send(a, b); }

int velmora_send_14_12(int32_t a, int32_t b, int32_t count, const int32_t* values) {
    // N counts code, hall word, three s32 and the values; the frame adds N's own 4 bytes.
    constexpr int kMaxCount = (kMaxFrameBytes - 4 - 16) / 4;
    // The limit is (512000 - 4 - 16) / 4 = 127995 values, which fill the frame to exactly 20 +
    // 511980 = 512000 bytes. A count of 0 passes even with null values, because the loop below
    // then reads nothing.
    if (count < 0 || (count > 0 && !values) || count > kMaxCount) {
        eng::log("send 0x1D17: %d values not sent", count);
        return -1;
    }
    // The size announced here must equal what the callback writes, four bytes per value. The count
    // itself travels as the third fixed value, in front of the list.
    return velmora::table::send_14_12.sendWith(
        int64_t{4} * count,
        [&](VelmoraFrame& f) {
            for (int32_t i = 0; i < count; ++i) f.put<">i">(values[i]);
        },
        a, b, count);
}

int velmora_send_17_2(int32_t a, int32_t b) { return velmora::table::send_17_2.send(a, b); }
int velmora_send_17_3(int32_t a, int32_t b, int32_t c, int32_t d) {
    return velmora::table::send_17_3.send(a, b, c, d);
}
int velmora_send_17_4(int32_t a, int32_t b) { return velmora::table::send_17_4.send(a, b); }
int velmora_send_18_1(int32_t a, int32_t b, int32_t c, int32_t d) { return velmora::table::send_18_1.send(a, b, c, d); }
int velmora_send_18_3(int32_t a, int32_t b, int32_t c) { return velmora::table::send_18_3.send(a, b, c); }
int velmora_send_18_4(int32_t a, int32_t b, int32_t c) { return velmora::table::send_18_4.send(a, b, c); }
int velmora_send_18_5(int32_t a, int32_t b, int32_t c) { return velmora::table::send_18_5.send(a, b, c); }
int velmora_send_18_6(int32_t a) { return velmora::table::send_18_6.send(a); }
int velmora_send_18_7(int32_t a) { return velmora::table::send_18_7.send(a); }
int velmora_send_18_8(int32_t a, int32_t b) { return velmora::table::send_18_8.send(a, b); }

// ---- decoders -------------------------------------------------------------------------------

int velmora_receive_7_15(const char* data, long len, Velmora_Protocal_7_15* r) {
    if (!r) return -1;
    // Zeroing comes before any read, so that the clear function finds null instead of stray
    // pointers when the body ends early. Nothing is freed here: a record that still holds texts
    // from an earlier decode has to be cleared before it is reused.
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int8_t n = 0;
    if (in.read<">ibpi">(&r->a, &n, &r->text, &r->b)) return 0;
    velmora_clear_7_15(r);
    return refused("7-15", len, in);
}

int velmora_receive_7_17(const char* data, long len, Velmora_Protocal_7_17* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int32_t unused = 0;
    int16_t infoLen = 0;
    VelmoraPackageGridSt& g = r->grid;
    // The leading s32 has to be read to move the cursor to the cell. The text length goes to a
    // local, not to the grid's own field.
    if (in.read<">i">(&unused) &&
        in.read<">hhhHhph">(&g.gridId, &g.flags, &g.usage, &g.picture, &infoLen, &g.info, &g.count))
        return 0;
    velmora_clear_7_17(r);
    return refused("7-17", len, in);
}

int velmora_receive_14_11(const char* data, long len, Velmora_Protocal_14_11* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t n1 = 0, n2 = 0, n3 = 0;
    // Each text follows its own 16-bit length, and the two values come last. The shortest accepted
    // body is 3 * 2 + 2 * 4 = 14 bytes.
    if (in.read<">hphphpii">(&n1, &r->text1, &n2, &r->text2, &n3, &r->text3, &r->a, &r->b)) return 0;
    velmora_clear_14_11(r);
    return refused("14-11", len, in);
}

int velmora_receive_17_5(const char* data, long len, Velmora_Protocal_17_5* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t n = 0;
    // The order is fixed by the wire: the count comes before the list, and the text's length only
    // after the last entry. Two entries with empty texts and an empty closing text make 8 + 2 * 6
    // + 2 = 22 bytes.
    if (in.read<">bbbib">(&r->a, &r->b, &r->c, &r->d, &r->count) &&
        velmora_readCounted(in, r->count, 6, r->list, readEntry17, freeEntry17) && in.read<">hp">(&n, &r->text))
        return 0;
    velmora_clear_17_5(r);
    return refused("17-5", len, in);
}

int velmora_receive_17_7(const char* data, long len, Velmora_Protocal_17_7* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    // The 6 bytes per entry are only a minimum, as each entry carries its own n and grows by 8
    // bytes for each step of it.
    if (in.read<">bb">(&r->first, &r->count) &&
        velmora_readCounted(in, r->count, kValueListsWireSize, r->entries, readValueLists, freeValueLists) &&
        in.read<">i">(&r->last))
        return 0;
    velmora_clear_17_7(r);
    return refused("17-7", len, in);
}

int velmora_receive_18_2(const char* data, long len, Velmora_Protocal_18_2* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    uint16_t hall = 0;
    // Up to the hall word nothing has been allocated, so both early returns leave without a clear.
    if (!in.read<">H">(&hall)) return refused("18-2", len, in);
    if (!zqCheckHallStat(hall)) {
        eng::log("18-2 refused: hall word %u", hall);
        return -1;
    }
    // Three groups, each a pair of values, a count and that many 20-byte elements. The pair is 16
    // bits wide in the first two groups and 32 bits in the third, so with empty lists the body is
    // 2 + 6 + 6 + 10 = 24 bytes.
    if (in.read<">hhh">(&r->a1, &r->b1, &r->count1) &&
        velmora_readCounted(in, r->count1, 20, r->list1, readFive, freeFive) &&
        in.read<">hhh">(&r->a2, &r->b2, &r->count2) &&
        velmora_readCounted(in, r->count2, 20, r->list2, readFive, freeFive) &&
        in.read<">iih">(&r->a3, &r->b3, &r->count3) &&
        velmora_readCounted(in, r->count3, 20, r->list3, readFive, freeFive))
        return 0;
    velmora_clear_18_2(r);
    return refused("18-2", len, in);
}

// Only the text is released; a and b keep what was read. The pointer is set to null so that a
// second call has nothing left to free.
void velmora_clear_7_15(Velmora_Protocal_7_15* r) {
    if (!r) return;
    VELMORA_FREE(r->text);
    r->text = nullptr;
}

void velmora_clear_7_17(Velmora_Protocal_7_17* r) {
    if (r) velmora_freePackageGrid(r->grid);
}

void velmora_clear_14_11(Velmora_Protocal_14_11* r) {
    if (!r) return;
    VELMORA_FREE(r->text1);
    VELMORA_FREE(r->text2);
    VELMORA_FREE(r->text3);
    r->text1 = r->text2 = r->text3 = nullptr;
}

// The count must still be the one the list was read with, since it tells how many entries own
// texts.
void velmora_clear_17_5(Velmora_Protocal_17_5* r) {
    if (!r) return;
    velmora_freeCounted(r->count, r->list, freeEntry17);
    VELMORA_FREE(r->text);
    r->text = nullptr;
}

void velmora_clear_17_7(Velmora_Protocal_17_7* r) {
    if (r) velmora_freeCounted(r->count, r->entries, freeValueLists);
}

// The three lists are released independently, so this also serves a decode that stopped after the
// first or second one.
void velmora_clear_18_2(Velmora_Protocal_18_2* r) {
    if (!r) return;
    velmora_freeCounted(r->count1, r->list1, freeFive);
    velmora_freeCounted(r->count2, r->list2, freeFive);
    velmora_freeCounted(r->count3, r->list3, freeFive);
}
