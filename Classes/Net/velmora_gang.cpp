/*
 * Decodes the gang messages and sends the gang requests. A decoder reads the hall word, then fixed
 * fields, then counted lists through a read and a free function per entry type. Two decoders
 * allocate a record and pass it to a panel together with the function that frees it; the other two
 * fill a record that the caller owns and empties with the matching clear function. A refused body
 * returns -1 and its partial contents are freed. The senders hand their arguments to the message
 * table.
 */
#include "Net/velmora_gang.h"

#include <cstring>

#include "Net/PanelDelivery.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/GangLayer.h"
#include "Scene/GangListLayer.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// The smallest wire form of one entry: every text empty.
constexpr size_t kMemberWireSize = 17;    // ">iHbbpbpii"
constexpr size_t kSkillWireSize = 11;     // ">ibpbpbpi"
constexpr size_t kEntryWireSize = 11;     // ">iHbpi"
// 4 for the id, 1 + 1 for two text lengths, 16 for four numbers and 2 for the message length make
// 24. The sum must follow the format string in readGang.
constexpr size_t kGangItemWireSize = 24;  // ">ibpbpiiiihp"

// One len8 serves both texts, because a length matters just while the text behind it is read and
// is not kept. Format letters and pointers pair up one to one, so a new field needs both.
bool readMember(VelmoraReader& in, Velmora_GangMember& m) {
    int8_t len8 = 0;
    return in.read<">iHbbpbpii">(&m.roleId, &m.value1, &m.value2, &len8, &m.text1, &len8, &m.text2, &m.value3,
                   &m.value4);
}
void freeMember(Velmora_GangMember& m) {
    VELMORA_FREE(m.text1);
    VELMORA_FREE(m.text2);
}

bool readSkill(VelmoraReader& in, Velmora_GangSkill& s) {
    int8_t len8 = 0;
    return in.read<">ibpbpbpi">(&s.value1, &len8, &s.text1, &len8, &s.text2, &len8, &s.text3, &s.value2);
}
void freeSkill(Velmora_GangSkill& s) {
    VELMORA_FREE(s.text1);
    VELMORA_FREE(s.text2);
    VELMORA_FREE(s.text3);
}

bool readEntry(VelmoraReader& in, Velmora_GangEntry& e) {
    int8_t len8 = 0;
    return in.read<">iHbpi">(&e.value1, &e.value2, &len8, &e.text, &e.value3);
}
void freeEntry(Velmora_GangEntry& e) { VELMORA_FREE(e.text); }

bool readGang(VelmoraReader& in, Velmora_GangListItem& g) {
    int8_t len8 = 0;
    // Here level is a text with its own length byte, freed like the name. Of the three lengths,
    // messagelen alone is kept.
    if (!in.read<">ibpbpiiiihp">(&g.gangId, &len8, &g.gangName, &len8, &g.level, &g.curMemberNum, &g.maxMemberNum,
                 &g.buildValue, &g.money, &g.messagelen, &g.message))
        return false;
    // Logged once the read has succeeded and the texts are filled in. A body refused at a later
    // gang has still logged the earlier ones.
    eng::log("gangId=%ld, gangName=%s, level=%s, curMemberNum=%ld, maxMemberNum=%ld, buildValue=%ld, money=%ld, "
             "messagelen=%ld, message=%s",
             static_cast<long>(g.gangId), g.gangName, g.level, static_cast<long>(g.curMemberNum),
             static_cast<long>(g.maxMemberNum), static_cast<long>(g.buildValue), static_cast<long>(g.money),
             static_cast<long>(g.messagelen), g.message);
    return true;
}
void freeGang(Velmora_GangListItem& g) {
    VELMORA_FREE(g.gangName);
    VELMORA_FREE(g.level);
    VELMORA_FREE(g.message);
}

// A count below 1 is an empty list.
template <class Count>
Count nonNegative(Count& c) {
    // The corrected count is written back to the record as well as returned, so later loops use
    // the number the list was read with: a count byte of 0xFF reads as -1 and is stored as 0.
    if (c < 1) c = 0;
    return c;
}
} // namespace

// Frees from the inside out, entry texts, then arrays, then the record, since the pointers and
// counts live in the record. Null arrays are skipped.
void velmora_free_15_2(Velmora_Protocal_15_2* r) {
    if (!r) return;
    for (int i = 0; r->members && i < r->memberCount; ++i) freeMember(r->members[i]);
    for (int i = 0; r->skills && i < r->skillCount; ++i) freeSkill(r->skills[i]);
    for (int i = 0; r->entries && i < r->entryCount; ++i) freeEntry(r->entries[i]);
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
    for (int i = 0; r->gangs && i < r->count; ++i) freeGang(r->gangs[i]);
    VELMORA_FREE(r->gangs);
    VELMORA_FREE(r);
}

// Frees the contents but not r, which belongs to the caller. Zeroing leaves null pointers and a
// count of 0, so clearing it again does no harm.
void velmora_clear_15_4(Velmora_Protocal_15_4* r) {
    if (!r) return;
    for (int i = 0; r->members && i < r->memberCount; ++i) freeMember(r->members[i]);
    VELMORA_FREE(r->members);
    std::memset(r, 0, sizeof *r);
}

void velmora_clear_15_10(Velmora_Protocal_15_10* r) {
    if (!r) return;
    for (int i = 0; r->entries && i < r->entryCount; ++i) freeEntry(r->entries[i]);
    VELMORA_FREE(r->entries);
    std::memset(r, 0, sizeof *r);
}

// ---- decoders -----------------------------------------------------------------------------

int velmora_receive_15_2(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    // Read before memory is taken, so a message turned away here has nothing to free.
    if (!velmora_readHallWord(in, "velmora_receive_15_2")) return -1;
    auto* r = static_cast<Velmora_Protocal_15_2*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_15_2)));
    if (!r) return -1;
    int8_t len8 = 0;
    int16_t len16 = 0;
    // The gang name and level have 8-bit lengths, pubinfo and master 16-bit ones, hence two length
    // variables.
    bool ok = in.read<">iibpbphhiihphp">(&r->value1, &r->value2, &len8, &r->gangName, &len8, &r->level,
                      &r->curMemberNum, &r->maxMemberNum, &r->value3, &r->value4, &len16, &r->pubinfo, &len16,
                      &r->master);
    if (ok) eng::log("******pubinfo=%s, master=%s", r->pubinfo, r->master);
    // Starting with ok keeps the lists from being read after failed fixed fields. Steps run left
    // to right, so nonNegative sees a count that has just been read.
    ok = ok && in.read<">hb">(&r->value5, &r->memberCount) &&
         in.list(nonNegative(r->memberCount), kMemberWireSize, r->members, readMember, freeMember, VelmoraReader::Negative::empty) &&
         in.read<">b">(&r->skillCount) &&
         in.list(nonNegative(r->skillCount), kSkillWireSize, r->skills, readSkill, freeSkill, VelmoraReader::Negative::empty) &&
         in.read<">b">(&r->entryCount) &&
         in.list(nonNegative(r->entryCount), kEntryWireSize, r->entries, readEntry, freeEntry, VelmoraReader::Negative::empty);
    if (!ok) {
        eng::log("velmora_receive_15_2: body of %ld bytes refused", len);
        velmora_free_15_2(r);
        return -1;
    }
    // The record is not used after this call. Returning 0 means that the message was decoded, not
    // that a panel shows it.
    deliverToPanel<GangLayer>(r, velmora_free_15_2, "velmora_receive_15_2");
    return 0;
}

int velmora_receive_15_12(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    if (!velmora_readHallWord(in, "velmora_receive_15_12")) return -1;
    auto* r = static_cast<Velmora_Protocal_15_12*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_15_12)));
    if (!r) return -1;
    bool ok = in.read<">iib">(&r->value1, &r->value2, &r->count) &&
              in.list(nonNegative(r->count), kGangItemWireSize, r->gangs, readGang, freeGang, VelmoraReader::Negative::empty);
    if (!ok) {
        eng::log("velmora_receive_15_12: body of %ld bytes refused", len);
        velmora_free_15_12(r);
        return -1;
    }
    deliverToPanel<GangListLayer>(r, velmora_free_15_12, "velmora_receive_15_12");
    return 0;
}

int velmora_receive_15_4(const char* data, long len, Velmora_Protocal_15_4* r) {
    if (!r) return -1;
    // Zeroes without freeing, so a record filled earlier must go through velmora_clear_15_4 first
    // or its members are lost. It also lets the failure path clear a record into which nothing was
    // read.
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    bool ok = velmora_readHallWord(in, "velmora_receive_15_4") &&
              in.read<">hhb">(&r->value1, &r->value2, &r->memberCount) &&
              in.list(nonNegative(r->memberCount), kMemberWireSize, r->members, readMember, freeMember, VelmoraReader::Negative::empty);
    if (ok) return 0;
    velmora_clear_15_4(r);
    return -1;
}

int velmora_receive_15_10(const char* data, long len, Velmora_Protocal_15_10* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    bool ok = velmora_readHallWord(in, "velmora_receive_15_10") && in.read<">b">(&r->entryCount) &&
              in.list(nonNegative(r->entryCount), kEntryWireSize, r->entries, readEntry, freeEntry, VelmoraReader::Negative::empty);
    if (ok) return 0;
    // A failure at the hall word, the count or the list ends here, with the record emptied and
    // nothing left for the caller to free.
    velmora_clear_15_10(r);
    return -1;
}

// ---- senders ------------------------------------------------------------------------------

namespace table = velmora::table;

// The text goes out as a pointer and the byte count the caller gives; it is not measured here. The
// result is that of the table's send, as in the senders below.
int velmora_send_15_3(int32_t a, int16_t textLen, const char* text) {
    return table::send_15_3.send(a, velmora::Bytes{text, textLen});
}
int velmora_send_15_4(int32_t a, int32_t b) { return table::send_15_4.send(a, b); }
int velmora_send_15_5(int32_t a, int16_t textLen, const char* text) {
    return table::send_15_5.send(a, velmora::Bytes{text, textLen});
}
int velmora_send_15_6(int32_t a, int32_t b, int32_t c) { return table::send_15_6.send(a, b, c); }
int velmora_send_15_7(int32_t a, int32_t b, int32_t c, int32_t d) { return table::send_15_7.send(a, b, c, d); }
int velmora_send_15_8(int32_t a, int32_t b, int32_t c) { return table::send_15_8.send(a, b, c); }
int velmora_send_15_9(int32_t a, int32_t b) { return table::send_15_9.send(a, b); }
int velmora_send_15_13(int32_t a, int32_t b) { return table::send_15_13.send(a, b); }
int velmora_send_15_14(int32_t a, int32_t b) { return table::send_15_14.send(a, b); }
int velmora_send_15_16(int32_t a, int32_t b) { return table::send_15_16.send(a, b); }
int velmora_send_15_17(int32_t a, int32_t b) { return table::send_15_17.send(a, b); }
int velmora_send_15_22(int32_t a) { return table::send_15_22.send(a); }
