/*
 * Keeps four linked contact lists in descending order of sort key and applies the contact messages
 * to them. A decoder reads the body in full before a list is touched, and a refused body is logged
 * and dropped with -1. Decoded records and nodes go to an apply function, which takes them over,
 * updates the lists and refreshes an open friends panel. List helpers take the address of a head
 * so that the first node is handled like the others. The senders pass requests to the message
 * table and leave the lists unchanged.
 */
#include "Net/velmora_friend.h"

#include <cstring>

#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/FriendLayer.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"

namespace {
VelmoraFriendSt* friendList = nullptr;
VelmoraFriendSt* enemyList = nullptr;
VelmoraFriendSt* tempFriendList = nullptr;
VelmoraFriendSt* spareFriendList = nullptr;

// The smallest entry, given to the reader with the count: 4 + 4 + 2 + 1 + 1 for the numbers and 1
// for the name's length make 13. A change to a format string below must be carried over here.
constexpr size_t kContactWireSize = 13;          // ">iiHbBbp" with an empty name
constexpr size_t kContactWithTextWireSize = 14;  // ">iiHbBbpbp"
constexpr size_t kRoleIdWireSize = 4;
constexpr size_t kOnlineEntryWireSize = 5;

// The static registers the hook on the first call and later calls do nothing. Apply functions that
// add nodes call this themselves, so the lists are freed on an engine reset even if
// velmora_friend_init has not run.
void emptyOnEngineReset() {
    static const bool hooked = (eng::Director::addResetHook([] { velmora_friend_deinit(); }), true);
    (void)hooked;
}

VelmoraFriendSt** listHead(int type) {
    switch (type) {
    case FRIEND_LIST_FRIENDS: return &friendList;
    case FRIEND_LIST_ENEMIES: return &enemyList;
    case FRIEND_LIST_TEMP: return &tempFriendList;
    case FRIEND_LIST_SPARE: return &spareFriendList;
    default: return nullptr;
    }
}

// The head moves on before the node is freed, because next is lost with the node. It ends up null,
// so a second call does nothing.
void freeList(VelmoraFriendSt** head) {
    while (VelmoraFriendSt* r = *head) {
        *head = r->next;
        freeFriendNode(r);
    }
}

bool readContact(VelmoraReader& in, VelmoraFriendSt& c) {
    int8_t len8 = 0;
    return in.read<">iiHbBbp">(&c.roleId, &c.sortKey, &c.head, &c.status, &c.flags, &len8, &c.name);
}
bool readContactWithText(VelmoraReader& in, VelmoraFriendSt& c) {
    int8_t len8 = 0;
    if (!readContact(in, c) || !in.read<">bp">(&len8, &c.text)) return false;
    c.textLen = c.text && len8 > 0 ? len8 : 0;
    return true;
}
void freeContactStrings(VelmoraFriendSt& c) {
    VELMORA_FREE(c.name);
    VELMORA_FREE(c.text);
}
bool readRoleId(VelmoraReader& in, int32_t& id) { return in.read<">i">(&id); }
void freeNothing(int32_t&) {}
bool readOnline(VelmoraReader& in, Velmora_OnlineEntry& e) { return in.read<">ib">(&e.roleId, &e.status); }
void freeNothingOnline(Velmora_OnlineEntry&) {}

void freeContactArray(int count, VelmoraFriendSt* array) {
    for (int i = 0; array && i < count; ++i) freeContactStrings(array[i]);
    VELMORA_FREE(array);
}

// A list node that takes over the strings of a decoded contact; null (strings freed) when
// there is no memory.
VelmoraFriendSt* nodeFrom(VelmoraFriendSt& decoded) {
    auto* node = static_cast<VelmoraFriendSt*>(VELMORA_MALLOC(sizeof(VelmoraFriendSt)));
    if (!node) {
        eng::log("contact lists: no memory, contact %d dropped", decoded.roleId);
        freeContactStrings(decoded);
        return nullptr;
    }
    *node = decoded;
    node->next = nullptr;
    // The copy shares the string pointers; clearing them here leaves the node as their one owner.
    decoded.name = decoded.text = nullptr;
    return node;
}

// Each node moves into its list; the array is freed.
void insertAll(VelmoraFriendSt** head, int count, VelmoraFriendSt* array) {
    // A contact that gets no memory is skipped and the rest still go in. By the end the strings
    // have moved to nodes or been freed, so the array alone is left to free.
    for (int i = 0; array && i < count; ++i)
        if (VelmoraFriendSt* node = nodeFrom(array[i])) insertFriendSorted(head, node);
    VELMORA_FREE(array);
}

// Unsigned arithmetic makes an overflowing sum wrap instead of being undefined, and subtracting
// with the same status gives back the exact key. Key 100 becomes 536871011 with status 0, and
// 1073741922 with status 1.
int32_t withBoost(int32_t key, int8_t status, bool add) {
    uint32_t boost = status != 0 ? 2 * kFriendOnlineBoost : kFriendOnlineBoost;
    uint32_t k = static_cast<uint32_t>(key);
    return static_cast<int32_t>(add ? k + boost : k - boost);
}

void refreshPanel() {
    if (FriendLayer* panel = FriendLayer::getInstance()) panel->updateData();
}

// One contact without text into a new node, or null when the body is refused.
VelmoraFriendSt* decodeOneContact(const char* data, long len, const char* what) {
    VelmoraReader in = VELMORA_READER(data, len);
    VelmoraFriendSt decoded{};
    if (!readContact(in, decoded)) {
        eng::log("%s: body of %ld bytes refused", what, len);
        freeContactStrings(decoded);
        return nullptr;
    }
    return nodeFrom(decoded);
}
} // namespace

// Clears the heads without freeing, so nodes still linked would be lost: lists in use need
// velmora_friend_deinit first.
void velmora_friend_init() {
    emptyOnEngineReset();
    friendList = enemyList = tempFriendList = spareFriendList = nullptr;
}

void velmora_friend_deinit() {
    for (int type = FRIEND_LIST_FRIENDS; type <= FRIEND_LIST_SPARE; ++type) freeList(listHead(type));
}

// Does not unlink the node, so it must be out of its list already. Null is accepted because
// deleteFriendById passes on the result of a search that may find nothing.
void freeFriendNode(VelmoraFriendSt* r) {
    if (!r) return;
    VELMORA_FREE(r->name);
    VELMORA_FREE(r->text);
    VELMORA_FREE(r);
}

// The walk stops at the first key that is not larger: 20 put into 30, 20, 10 lands before the old
// 20. The node must not be in a list already, since its next is overwritten. Role ids are not
// compared, so a list can hold one role twice.
void insertFriendSorted(VelmoraFriendSt** head, VelmoraFriendSt* r) {
    if (!head || !r) return;
    r->next = nullptr;
    VelmoraFriendSt** at = head;
    while (*at && (*at)->sortKey > r->sortKey) at = &(*at)->next;
    r->next = *at;
    *at = r;
}

VelmoraFriendSt* findFriendById(VelmoraFriendSt* list, int32_t roleId) {
    for (VelmoraFriendSt* r = list; r; r = r->next)
        if (r->roleId == roleId) return r;
    return nullptr;
}

// Here at is the link that leads to the node, so writing through it closes the gap at the head and
// further down alike. The caller owns the detached node.
VelmoraFriendSt* detachFriendById(VelmoraFriendSt** head, int32_t roleId) {
    if (!head) return nullptr;
    for (VelmoraFriendSt** at = head; *at; at = &(*at)->next) {
        if ((*at)->roleId != roleId) continue;
        VelmoraFriendSt* r = *at;
        *at = r->next;
        r->next = nullptr;
        return r;
    }
    return nullptr;
}

void deleteFriendById(VelmoraFriendSt** head, int32_t roleId) { freeFriendNode(detachFriendById(head, roleId)); }

// The id is passed by value, so record may be the very node that is freed; the caller's pointer is
// dead afterwards.
void deleteFriendRecord(VelmoraFriendSt** head, const VelmoraFriendSt* record) {
    if (record) deleteFriendById(head, record->roleId);
}

int countFriendList(const VelmoraFriendSt* list) {
    int n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

// Temporary and spare contacts go too, and pointers obtained earlier from
// velmora_getFriendFromList become invalid. insertAll frees both arrays, which leaves the bare
// record to free.
void velmora_setFriendList(Velmora_Protocal_10_1* r) {
    if (!r) return;
    emptyOnEngineReset();
    velmora_friend_deinit();
    insertAll(&friendList, r->friendCount, r->friends);
    insertAll(&enemyList, r->enemyCount, r->enemies);
    VELMORA_FREE(r);
    refreshPanel();
}

int velmora_getFriendListSize(int type) {
    VelmoraFriendSt** head = listHead(type);
    return head ? countFriendList(*head) : 0;
}

// An index past the end runs into null and returns it. The walk starts at the head on each call.
VelmoraFriendSt* velmora_getFriendFromList(int type, int index) {
    VelmoraFriendSt** head = listHead(type);
    if (!head || index < 0) return nullptr;
    VelmoraFriendSt* r = *head;
    for (int i = 0; r && i < index; ++i) r = r->next;
    return r;
}

void velmora_addNewFriend(VelmoraFriendSt* r) {
    if (!r) return;
    emptyOnEngineReset();
    int32_t id = r->roleId;
    insertFriendSorted(&friendList, r);
    deleteFriendById(&enemyList, id);
    refreshPanel();
}

// Unlike velmora_addNewFriend, this leaves the other list alone: a friend with the same id stays
// among the friends.
void velmora_addNewEnermy(VelmoraFriendSt* r) {
    if (!r) return;
    emptyOnEngineReset();
    insertFriendSorted(&enemyList, r);
    refreshPanel();
}

void velmora_delete_friend(VelmoraFriendSt* r) { deleteFriendRecord(&friendList, r); }

void velmora_delEnermy(VelmoraFriendSt* r) { deleteFriendRecord(&enemyList, r); }

void velmora_updateOnlineInfo(Velmora_Protocal_10_16* r) {
    if (!r) return;
    for (int i = 0; r->online && i < r->onlineCount; ++i) {
        VelmoraFriendSt* f = findFriendById(friendList, r->online[i].roleId);
        if (!f) continue;
        f->status = r->online[i].status;
        // The online bit guards the boost: a repeated online entry must not add it to the key
        // again.
        if (f->flags & kFriendOnline) continue;
        f->sortKey = withBoost(f->sortKey, f->status, true);
        f->flags |= kFriendOnline;
        // The new key leaves the node out of order until it is taken out and inserted again. The
        // search above and detachFriendById both stop at the first match, so the node moved is f.
        insertFriendSorted(&friendList, detachFriendById(&friendList, f->roleId));
    }
    // Runs after the online entries, so a friend named in both parts ends up offline. Friends
    // without the online bit are skipped, so a repeated id does not lose the boost twice.
    for (int i = 0; r->offline && i < r->offlineCount; ++i) {
        VelmoraFriendSt* f = findFriendById(friendList, r->offline[i]);
        if (!f || !(f->flags & kFriendOnline)) continue;
        f->sortKey = withBoost(f->sortKey, f->status, false);
        f->flags &= static_cast<uint8_t>(~kFriendOnline);
        insertFriendSorted(&friendList, detachFriendById(&friendList, f->roleId));
    }
    refreshPanel();
    VELMORA_FREE(r->online);
    VELMORA_FREE(r->offline);
    VELMORA_FREE(r);
}

void velmora_updateTempFriend(Velmora_Protocal_10_2* r) {
    if (!r) return;
    emptyOnEngineReset();
    insertAll(&tempFriendList, r->addCount, r->added);
    // Removals follow additions, so an id in both parts loses its first node. The added array is
    // already freed by insertAll.
    for (int i = 0; r->removed && i < r->removeCount; ++i) deleteFriendById(&tempFriendList, r->removed[i]);
    refreshPanel();
    VELMORA_FREE(r->removed);
    VELMORA_FREE(r);
}

// ---- decoders -----------------------------------------------------------------------------

int velmora_receive_10_1(const char* data, long len) {
    auto* r = static_cast<Velmora_Protocal_10_1*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_10_1)));
    if (!r) return -1;
    VelmoraReader in = VELMORA_READER(data, len);
    // The parts are read in wire order and the first failure stops the chain. A count below 1
    // gives a null array and reading goes on, so a message with two empty lists is valid and
    // empties the contacts.
    bool ok = in.read<">h">(&r->friendCount) &&
              in.list(r->friendCount, kContactWithTextWireSize, r->friends, readContactWithText, freeContactStrings, VelmoraReader::Negative::empty) &&
              in.read<">h">(&r->enemyCount) &&
              in.list(r->enemyCount, kContactWithTextWireSize, r->enemies, readContactWithText, freeContactStrings, VelmoraReader::Negative::empty);
    if (!ok) {
        eng::log("velmora_receive_10_1: body of %ld bytes refused", len);
        freeContactArray(r->friendCount, r->friends);
        freeContactArray(r->enemyCount, r->enemies);
        VELMORA_FREE(r);
        return -1;
    }
    // Reached with the whole body decoded, so a refused message leaves the old lists standing. The
    // record is gone after this call.
    velmora_setFriendList(r);
    return 0;
}

int velmora_receive_10_2(const char* data, long len) {
    auto* r = static_cast<Velmora_Protocal_10_2*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_10_2)));
    if (!r) return -1;
    VelmoraReader in = VELMORA_READER(data, len);
    bool ok = in.read<">h">(&r->addCount) &&
              in.list(r->addCount, kContactWireSize, r->added, readContact, freeContactStrings, VelmoraReader::Negative::empty) &&
              in.read<">h">(&r->removeCount) &&
              in.list(r->removeCount, kRoleIdWireSize, r->removed, readRoleId, freeNothing, VelmoraReader::Negative::empty);
    if (!ok) {
        eng::log("velmora_receive_10_2: body of %ld bytes refused", len);
        freeContactArray(r->addCount, r->added);
        VELMORA_FREE(r->removed);
        VELMORA_FREE(r);
        return -1;
    }
    velmora_updateTempFriend(r);
    return 0;
}

int velmora_receive_10_11(const char* data, long len) {
    VelmoraFriendSt* node = decodeOneContact(data, len, "velmora_receive_10_11");
    if (!node) return -1;
    velmora_addNewFriend(node);
    return 0;
}

int velmora_receive_10_13(const char* data, long len) {
    VelmoraFriendSt* node = decodeOneContact(data, len, "velmora_receive_10_13");
    if (!node) return -1;
    velmora_addNewEnermy(node);
    return 0;
}

int velmora_receive_10_12(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    int32_t roleId = 0;
    uint8_t flags = 0;
    if (!in.read<">iB">(&roleId, &flags)) {
        eng::log("velmora_receive_10_12: body of %ld bytes refused", len);
        return -1;
    }
    // The followed bit is cleared first so that the message can switch it off; other bits can be
    // set here but not cleared. With 0x05 stored, flags 0x00 give 0x01; with 0x01 stored, 0x04
    // gives 0x05. An unknown role id still returns 0.
    if (VelmoraFriendSt* f = findFriendById(friendList, roleId)) {
        f->flags &= static_cast<uint8_t>(~kFriendFollowed);
        f->flags |= flags;
    }
    refreshPanel();
    return 0;
}

int velmora_receive_10_16(const char* data, long len) {
    auto* r = static_cast<Velmora_Protocal_10_16*>(VELMORA_MALLOC(sizeof(Velmora_Protocal_10_16)));
    if (!r) return -1;
    VelmoraReader in = VELMORA_READER(data, len);
    // Both counts are one signed byte, so a part holds at most 127 entries; a larger byte reads as
    // negative and means an empty part.
    bool ok = in.read<">b">(&r->onlineCount) &&
              in.list(r->onlineCount, kOnlineEntryWireSize, r->online, readOnline, freeNothingOnline, VelmoraReader::Negative::empty) &&
              in.read<">b">(&r->offlineCount) &&
              in.list(r->offlineCount, kRoleIdWireSize, r->offline, readRoleId, freeNothing, VelmoraReader::Negative::empty);
    if (!ok) {
        eng::log("velmora_receive_10_16: body of %ld bytes refused", len);
        VELMORA_FREE(r->online);
        VELMORA_FREE(r->offline);
        VELMORA_FREE(r);
        return -1;
    }
    velmora_updateOnlineInfo(r);
    return 0;
}

// ---- senders ------------------------------------------------------------------------------

namespace table = velmora::table;

// Senders that take two ids expect the contact first and the own role second. Both are int32_t, so
// the compiler cannot catch a swap.
int velmora_send_10_2(int32_t myRoleId) { return table::send_10_2.send(myRoleId); }
int velmora_send_10_5(int32_t contactId, int32_t myRoleId) { return table::send_10_5.send(contactId, myRoleId); }
int velmora_send_10_6(int32_t contactId, int32_t myRoleId) { return table::send_10_6.send(contactId, myRoleId); }
int velmora_send_10_8(int32_t contactId, int32_t myRoleId) { return table::send_10_8.send(contactId, myRoleId); }
int velmora_send_10_9(int32_t contactId, int32_t myRoleId) { return table::send_10_9.send(contactId, myRoleId); }
int velmora_send_10_17(int32_t contactId, int32_t myRoleId) { return table::send_10_17.send(contactId, myRoleId); }
int velmora_send_10_18(int32_t contactId, int32_t myRoleId) { return table::send_10_18.send(contactId, myRoleId); }
int velmora_send_10_22(int32_t myRoleId) { return table::send_10_22.send(myRoleId); }
