/*
 * Sends NPC and task requests through the message table and decodes the replies. The small read
 * helpers each decode one list entry and are passed to velmora_readCounted with the matching free
 * helper, so every list is handled alike. The task decoders zero the caller's record, fill it in
 * wire order and, on failure, log through refused; those whose records own memory clear them
 * first. The decoder for task marks instead applies its list to the NPCs of the current scene and
 * keeps nothing.
 */
#include "Net/velmora_npc.h"

#include <cstring>

#include "Model/VelmoraNpcRole.h"
#include "Net/velmora_counted.h"
#include "Net/velmora_login.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"

namespace {
// Each text follows its own one-byte length, which is dropped after the read. With three empty
// texts an entry takes 4+1+1+1+4+2+2 = 15 bytes, which is kTaskEntry3WireSize; a format change
// must change that constant too.
bool readEntry3(VelmoraReader& in, Velmora_TaskEntry3& e) {
    int8_t n1 = 0, n2 = 0, n3 = 0;
    return in.read<">ibpbpbpihh">(&e.id, &n1, &e.text1, &n2, &e.text2, &n3, &e.text3, &e.value, &e.a, &e.b);
}
// Frees only the texts, not the entry, which lives in a list or inside a record. Nulling the
// pointers keeps a repeated clear from freeing them twice.
void freeEntry3(Velmora_TaskEntry3& e) {
    VELMORA_FREE(e.text1);
    VELMORA_FREE(e.text2);
    VELMORA_FREE(e.text3);
    e.text1 = e.text2 = e.text3 = nullptr;
}
// The same layout with one text fewer, so the smallest entry is 4+1+1+4+2+2 = 14 bytes.
bool readEntry2(VelmoraReader& in, Velmora_TaskEntry2& e) {
    int8_t n1 = 0, n2 = 0;
    return in.read<">ibpbpihh">(&e.id, &n1, &e.text1, &n2, &e.text2, &e.value, &e.a, &e.b);
}
void freeEntry2(Velmora_TaskEntry2& e) {
    VELMORA_FREE(e.text1);
    VELMORA_FREE(e.text2);
    e.text1 = e.text2 = nullptr;
}
// Smallest size 4+1+1 = 6 bytes, with both texts empty.
bool readName(VelmoraReader& in, Velmora_TaskName& e) {
    int8_t n1 = 0, n2 = 0;
    return in.read<">ibpbp">(&e.id, &n1, &e.text1, &n2, &e.text2);
}
void freeName(Velmora_TaskName& e) {
    VELMORA_FREE(e.text1);
    VELMORA_FREE(e.text2);
    e.text1 = e.text2 = nullptr;
}
bool readTaskState(VelmoraReader& in, Velmora_NpcTaskStateSt& t) { return in.read<">ib">(&t.npcId, &t.state); }
// An entry of this kind owns no memory, but velmora_readCounted is still given a function to free
// it with.
void freeTaskState(Velmora_NpcTaskStateSt&) {}

// Returns -1 so that a decoder can log and fail in one statement. The byte position shows how far
// the reader got.
int refused(const char* what, long len, const VelmoraReader& in) {
    eng::log("%s refused: body of %ld bytes, stopped at byte %zu", what, len, in.consumed());
    return -1;
}
} // namespace

// ---- senders --------------------------------------------------------------------------------

int velmora_send_4_1(int32_t ownRoleId, int32_t npcId) { return velmora::table::send_4_1.send(ownRoleId, npcId); }
// These wrappers pass their integers on in parameter order and hand back the result unchanged. The
// message code and field layout come from the table entry, so a wire change belongs there.
int velmora_send_4_4(int32_t a) { return velmora::table::send_4_4.send(a); }
int velmora_send_4_5(int32_t a, int32_t b) { return velmora::table::send_4_5.send(a, b); }
int velmora_send_4_6(int32_t a, int32_t b) { return velmora::table::send_4_6.send(a, b); }
int velmora_send_4_10(int32_t a, int32_t b) { return velmora::table::send_4_10.send(a, b); }
int velmora_send_4_13(int32_t a) { return velmora::table::send_4_13.send(a); }
int velmora_send_4_15(int32_t a) { return velmora::table::send_4_15.send(a); }

// ---- decoders -------------------------------------------------------------------------------

// The whole list is read before any mark changes, so a message cut short changes nothing.
int velmora_receive_4_14(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t count = 0;
    Velmora_NpcTaskStateSt* marks = nullptr;
    // Nothing is freed on this failure path, so velmora_readCounted must leave no allocation
    // behind when it fails.
    if (!in.read<">h">(&count) ||
        !velmora_readCounted(in, count, kNpcTaskStateWireSize, marks, readTaskState, freeTaskState))
        return refused("0x131C", len, in);
    // Without a current scene the pointer is null and the loop does not run; the marks are still
    // freed and the message counts as handled.
    GameSceneRoleLayer* roles = GameScene::curGameScene ? GameScene::curGameScene->getRoleLayer() : nullptr;
    for (int i = 0; i < count && marks && roles; ++i)
        if (VelmoraNpcRole* npc = roles->getNpcById(marks[i].npcId)) npc->updateNpcTaskState(marks[i].state);
    VELMORA_FREE(marks);
    return 0;
}

// The record is overwritten without being freed, so one that still owns lists must go through
// velmora_clear_4_4 before it is reused.
int velmora_receive_4_4(const char* data, long len, Velmora_Protocal_4_4* r) {
    if (!r) return -1;
    // Zeroing first lets the cleanup run after a failure at any point: if the body ends within
    // list2, count3 and count4 are 0 and their lists null.
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    // The && chain follows the wire order, each count directly before its list, and stops at the
    // first failure. Reordering the terms would misread the body.
    if (in.read<">h">(&r->count1) &&
        velmora_readCounted(in, r->count1, kTaskEntry3WireSize, r->list1, readEntry3, freeEntry3) &&
        in.read<">h">(&r->count2) &&
        velmora_readCounted(in, r->count2, kTaskEntry2WireSize, r->list2, readEntry2, freeEntry2) &&
        in.read<">h">(&r->count3) &&
        velmora_readCounted(in, r->count3, kTaskNameWireSize, r->list3, readName, freeName) &&
        in.read<">h">(&r->count4) &&
        velmora_readCounted(in, r->count4, kTaskEntry3WireSize, r->list4, readEntry3, freeEntry3))
        return 0;
    velmora_clear_4_4(r);
    return refused("task lists", len, in);
}

// The record owns no memory, so a failed read needs no cleanup.
int velmora_receive_4_8(const char* data, long len, Velmora_Protocal_4_8* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    return in.read<">ii">(&r->a, &r->b) ? 0 : refused("task pair", len, in);
}

int velmora_receive_4_9(const char* data, long len, Velmora_Protocal_4_9* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    return in.read<">ihh">(&r->a, &r->b, &r->c) ? 0 : refused("task place", len, in);
}

int velmora_receive_4_11(const char* data, long len, Velmora_Protocal_4_11* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    int8_t textLen = 0;
    // With empty texts the body takes 1+4+1 bytes, then 1, then the 15-byte entry: 22 in all. The
    // text or part of the entry may already be allocated when a later read fails, hence the clear
    // below.
    if (in.read<">bibp">(&r->a, &r->b, &textLen, &r->text) && in.read<">b">(&r->c) && readEntry3(in, r->entry) &&
        in.ok())
        return 0;
    velmora_clear_4_11(r);
    return refused("task", len, in);
}

int velmora_receive_4_13(const char* data, long len, Velmora_Protocal_4_13* r) {
    if (!r) return -1;
    std::memset(r, 0, sizeof *r);
    VelmoraReader in = VELMORA_READER(data, len);
    if (in.read<">h">(&r->count) &&
        velmora_readCounted(in, r->count, kTaskEntry2WireSize, r->list, readEntry2, freeEntry2))
        return 0;
    velmora_clear_4_13(r);
    return refused("task list", len, in);
}

// The entries are released by count, so the counts must still be those the decoder stored. Lists 1
// and 4 share one entry type and therefore one free helper.
void velmora_clear_4_4(Velmora_Protocal_4_4* r) {
    if (!r) return;
    velmora_freeCounted(r->count1, r->list1, freeEntry3);
    velmora_freeCounted(r->count2, r->list2, freeEntry2);
    velmora_freeCounted(r->count3, r->list3, freeName);
    velmora_freeCounted(r->count4, r->list4, freeEntry3);
}

// The entry is part of the record itself, so only its texts are freed.
void velmora_clear_4_11(Velmora_Protocal_4_11* r) {
    if (!r) return;
    VELMORA_FREE(r->text);
    r->text = nullptr;
    freeEntry3(r->entry);
}

void velmora_clear_4_13(Velmora_Protocal_4_13* r) {
    if (r) velmora_freeCounted(r->count, r->list, freeEntry2);
}
