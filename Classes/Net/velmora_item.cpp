/*
 * Decodes the inventory grid update, the pet list and the storage list from big-endian message
 * bodies, and passes the family 5 and 12 requests to their table entries. Each decoder zeroes the
 * caller's record, reads a count and lets velmora_readCounted run a per-entry reader over the
 * array; a failure goes through the matching clear function and the log. A decoded record holds
 * tracked texts and arrays until its clear function is called. The senders keep no state.
 */
#include "Net/velmora_item.h"

#include <cstring>

#include "Net/velmora_counted.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// The p takes its length from the H before it, so infoLen must stay directly in front of info.
// With an empty text an entry is six 16-bit fields, 12 bytes, which is kPackageGridWireSize.
bool readGrid(VelmoraReader& in, VelmoraPackageGridSt& g) {
    return in.read<">hhhHHph">(&g.gridId, &g.flags, &g.usage, &g.picture, &g.infoLen, &g.info, &g.count);
}
// A storage cell: the text length is read and not kept.
bool readStoredGrid(VelmoraReader& in, VelmoraPackageGridSt& g) {
    // The p needs a length in front of it, so the length goes to a local and the cell's own
    // infoLen is not written here.
    int16_t infoLen = 0;
    return in.read<">hhhHhph">(&g.gridId, &g.flags, &g.usage, &g.picture, &infoLen, &g.info, &g.count);
}

bool readPetItem(VelmoraReader& in, Velmora_PetItem& item) {
    int8_t n = 0;
    return in.read<">bpb">(&n, &item.name, &item.value);
}
void freePetItem(Velmora_PetItem& item) {
    VELMORA_FREE(item.name);
    item.name = nullptr;
}

// The fixed fields add up to kPetInfoWireSize: 17 bytes up to byte1, 65 for the sixteen values and
// itemCount, 24 for the shorts, 106 in all. The items sit between itemCount and the shorts on the
// wire, so the reads can't be reordered, and the && chain stops at the first one that fails.
bool readPet(VelmoraReader& in, Velmora_PetInfo& p) {
    int8_t n1 = 0, n2 = 0;
    int16_t n3 = 0;
    int32_t* v = p.values;
    int16_t* s = p.shorts;
    return in.read<">ibpbphpiib">(&p.id, &n1, &p.text1, &n2, &p.text2, &n3, &p.text3, &p.value1, &p.value2,
                   &p.byte1) &&
           in.read<">iiiiiiiiiiiiiiiib">(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                   &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &p.itemCount) &&
           velmora_readCounted(in, p.itemCount, kPetItemWireSize, p.items, readPetItem, freePetItem) &&
           in.read<">hhhhhhhhhhhh">(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9], &s[10],
                   &s[11]);
}
// The counterpart of readPet that velmora_readCounted and velmora_clear_5_10 use; the pet owns its
// items, so they go with it.
void freePet(Velmora_PetInfo& p) {
    VELMORA_FREE(p.text1);
    VELMORA_FREE(p.text2);
    VELMORA_FREE(p.text3);
    p.text1 = p.text2 = p.text3 = nullptr;
    velmora_freeCounted(p.itemCount, p.items, freePetItem);
}

// Returns -1 so that a decoder can log and fail in one statement; the reader's position tells how
// far the body matched the layout.
int refused(const char* what, long len, const VelmoraReader& in) {
    eng::log("%s refused: body of %ld bytes, stopped at byte %zu", what, len, in.consumed());
    return -1;
}
} // namespace

// ---- decoders -------------------------------------------------------------------------------

int velmora_receive_5_1(const char* data, long len, Velmora_Protocal_5_1* r) {
    if (!r) return -1;
    // Zeroing comes before the first read, because velmora_clear_5_1 runs on a failure and must
    // find a zero count and a null array when even the count is short.
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    if (in.read<">h">(&r->count) &&
        velmora_readCounted(in, r->count, kPackageGridWireSize, r->grids, readGrid, velmora_freePackageGrid))
        return 0;
    velmora_clear_5_1(r);
    return refused("0x1402", len, in);
}

int velmora_receive_5_10(const char* data, long len, Velmora_Protocal_5_10* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    if (in.read<">bb">(&r->first, &r->petCount) &&
        velmora_readCounted(in, r->petCount, kPetInfoWireSize, r->pets, readPet, freePet))
        return 0;
    velmora_clear_5_10(r);
    return refused("pet list", len, in);
}

int velmora_receive_12_18(const char* data, long len, Velmora_Protocal_12_18* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    if (in.read<">Ih">(&r->first, &r->count) &&
        velmora_readCounted(in, r->count, kPackageGridWireSize, r->grids, readStoredGrid, velmora_freePackageGrid))
        return 0;
    velmora_clear_12_18(r);
    return refused("storage list", len, in);
}

void velmora_freePackageGrid(VelmoraPackageGridSt& g) {
    VELMORA_FREE(g.info);
    g.info = nullptr;
}

void velmora_clear_5_1(Velmora_Protocal_5_1* r) {
    if (r) velmora_freeCounted(r->count, r->grids, velmora_freePackageGrid);
}

void velmora_clear_5_10(Velmora_Protocal_5_10* r) {
    if (r) velmora_freeCounted(r->petCount, r->pets, freePet);
}

void velmora_clear_12_18(Velmora_Protocal_12_18* r) {
    if (r) velmora_freeCounted(r->count, r->grids, velmora_freePackageGrid);
}

// ---- senders --------------------------------------------------------------------------------

int velmora_send_5_6(int32_t roleId, int32_t gridId) { return velmora::table::send_5_6.send(roleId, gridId); }
int velmora_send_5_7(int32_t a, int32_t b) { return velmora::table::send_5_7.send(a, b); }
int velmora_send_5_10(int32_t roleId) { return velmora::table::send_5_10.send(roleId, 0); }
int velmora_send_5_11(int32_t a, int32_t b, int32_t c) { return velmora::table::send_5_11.send(a, b, c); }
int velmora_send_5_13(int32_t a, int32_t b, int8_t c, int32_t d) {
    return velmora::table::send_5_13.send(a, b, c, d);
}
int velmora_send_5_14(int32_t a, int32_t b) { return velmora::table::send_5_14.send(a, b); }
// textLen is a signed byte, so it can describe a text of at most 127 bytes.
int velmora_send_5_19(int32_t a, int32_t b, int8_t textLen, const char* text) {
    return velmora::table::send_5_19.send(a, b, velmora::Bytes{text, textLen});
}
int velmora_send_5_20(int32_t a, int32_t b) { return velmora::table::send_5_20.send(a, b); }
int velmora_send_5_21(int32_t a) { return velmora::table::send_5_21.send(a); }
int velmora_send_5_28(int32_t a) { return velmora::table::send_5_28.send(a); }
int velmora_send_5_29(int32_t a) { return velmora::table::send_5_29.send(a); }
// The last two arguments change places for the wire: (7, 1, 2, 100) goes out as 7, 1, 100, 2.
int velmora_send_5_30(int32_t roleId, int32_t petValue1, int32_t petValue2, int32_t gridId) {
    return velmora::table::send_5_30.send(roleId, petValue1, gridId, petValue2);
}
int velmora_send_5_32(int32_t a, int32_t b) { return velmora::table::send_5_32.send(a, b); }
int velmora_send_5_33(int32_t a, int32_t b, int32_t c) { return velmora::table::send_5_33.send(a, b, c); }
int velmora_send_5_34(int32_t roleId, int32_t first, int32_t last) {
    return velmora::table::send_5_34.send(roleId, first, last);
}
int velmora_send_12_17(int32_t roleId, int32_t gridId, const char* quantity) {
    return velmora::table::send_12_17.send(roleId, gridId, quantity);
}
// The casts keep the bit pattern: 4294967295 is passed on as -1, the same 32 bits.
int velmora_send_12_19(uint32_t a, uint32_t b, uint32_t c) {
    return velmora::table::send_12_19.send(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c));
}
int velmora_send_12_21(uint32_t a, uint32_t b) {
    return velmora::table::send_12_21.send(static_cast<int>(a), static_cast<int>(b));
}
int velmora_send_12_22(uint32_t a, uint32_t b) {
    return velmora::table::send_12_22.send(static_cast<int>(a), static_cast<int>(b));
}
int velmora_send_12_24(int32_t a, int32_t b) { return velmora::table::send_12_24.send(a, b); }
int velmora_send_12_26(int32_t a) { return velmora::table::send_12_26.send(a); }
