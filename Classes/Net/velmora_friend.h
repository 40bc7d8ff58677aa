#pragma once
// The contact lists: friends, enemies (the blacklist), temporary contacts (the latest) and a
// spare list, each in descending order of its sort key, filled by the contact messages and
// read by the friends panel. Main thread only.
#include <cstdint>

// One contact, a node of a list; owns name and text (tracked).
struct VelmoraFriendSt {
    int32_t roleId;   // the key of every look-up
    int32_t sortKey;  // the server's order key, plus the online boost while online
    uint16_t head;    // above 0: the private-message window shows a head picture
    int8_t status;    // not 0: the online boost counts twice
    uint8_t flags;    // bit 0 online, bit 2 followed; other bits as the server sends them
    char* name;
    char* text;  // only from 0x1902; null otherwise
    int32_t textLen;  // its bytes as sent: markup may hold zero bytes
    VelmoraFriendSt* next;
};

enum VelmoraFriendListType {
    FRIEND_LIST_FRIENDS = 0,
    FRIEND_LIST_ENEMIES = 1,  // shown as the blacklist
    FRIEND_LIST_TEMP = 2,     // shown as the latest contacts
    FRIEND_LIST_SPARE = 3,
};

constexpr uint8_t kFriendOnline = 0x01;
constexpr uint8_t kFriendFollowed = 0x04;
// Added to the sort key of a contact that comes online (twice with a status other than 0),
// taken off when it goes offline; the sums wrap as 32-bit values.
constexpr uint32_t kFriendOnlineBoost = 0x1FFFFFFF;

// 0x1902: the friends and the enemies, each contact with its text.
struct Velmora_Protocal_10_1 {
    int16_t friendCount;
    VelmoraFriendSt* friends;  // an array, null when the count is below 1
    int16_t enemyCount;
    VelmoraFriendSt* enemies;
};

// 0x1904: temporary contacts to add, and the role ids to remove.
struct Velmora_Protocal_10_2 {
    int16_t addCount;
    VelmoraFriendSt* added;  // an array
    int16_t removeCount;
    int32_t* removed;
};

struct Velmora_OnlineEntry {
    int32_t roleId;
    int8_t status;
};

// 0x1920: contacts now online, with their status, and contacts now offline.
struct Velmora_Protocal_10_16 {
    int8_t onlineCount;
    Velmora_OnlineEntry* online;
    int8_t offlineCount;
    int32_t* offline;
};

void velmora_friend_init();
// Frees every record of the four lists and empties them.
void velmora_friend_deinit();

// Replaces all four lists with the record's friends and enemies, then frees the record.
void velmora_setFriendList(Velmora_Protocal_10_1* record);
// Records of list type 0 to 3; 0 for any other type.
int velmora_getFriendListSize(int type);
// The record at that position (0 the first) in list order, or null; the list keeps it.
VelmoraFriendSt* velmora_getFriendFromList(int type, int index);
// Inserts the record (taken over) into the friends, then deletes the first enemy with its id.
void velmora_addNewFriend(VelmoraFriendSt* record);
// Inserts the record (taken over) into the enemies.
void velmora_addNewEnermy(VelmoraFriendSt* record);
// Delete and free the first friend (enemy) with the record's role id; the record is only
// read. Local only.
void velmora_delete_friend(VelmoraFriendSt* record);
void velmora_delEnermy(VelmoraFriendSt* record);
// Apply the record to the friends (the temporary contacts), refresh an open friends panel,
// and free the record.
void velmora_updateOnlineInfo(Velmora_Protocal_10_16* record);
void velmora_updateTempFriend(Velmora_Protocal_10_2* record);

// One list, passed by the address of its head.
void insertFriendSorted(VelmoraFriendSt** head, VelmoraFriendSt* record);
VelmoraFriendSt* findFriendById(VelmoraFriendSt* list, int32_t roleId);
void deleteFriendById(VelmoraFriendSt** head, int32_t roleId);
VelmoraFriendSt* detachFriendById(VelmoraFriendSt** head, int32_t roleId);
void deleteFriendRecord(VelmoraFriendSt** head, const VelmoraFriendSt* record);
int countFriendList(const VelmoraFriendSt* list);
void freeFriendNode(VelmoraFriendSt* record);

// Each takes the body after the message code and returns 0, or -1 when the message is
// dropped (cut short, a count past the body, no memory): nothing is applied then.
int velmora_receive_10_1(const char* data, long len);
int velmora_receive_10_2(const char* data, long len);
int velmora_receive_10_11(const char* data, long len);
int velmora_receive_10_12(const char* data, long len);
int velmora_receive_10_13(const char* data, long len);
int velmora_receive_10_16(const char* data, long len);

// The contact requests.
int velmora_send_10_2(int32_t myRoleId);                      // 0x1903: the lists
int velmora_send_10_5(int32_t contactId, int32_t myRoleId);   // 0x1909: delete a friend
int velmora_send_10_6(int32_t contactId, int32_t myRoleId);   // 0x190B: add as friend
int velmora_send_10_8(int32_t contactId, int32_t myRoleId);   // 0x190F: to the blacklist
int velmora_send_10_9(int32_t contactId, int32_t myRoleId);   // 0x1911: off the blacklist
int velmora_send_10_17(int32_t contactId, int32_t myRoleId);  // 0x1921: go to the contact
int velmora_send_10_18(int32_t contactId, int32_t myRoleId);  // 0x1923: follow or stop
int velmora_send_10_22(int32_t myRoleId);                     // 0x192A: search
