#pragma once
// Private messages and notifications. Every conversation's messages wait in one queue in
// arrival order until they are read and pruned; the private-message window reads one
// conversation from it. A message that arrives while the window is closed queues a
// notification: a short queue of server-window scripts that the status display counts
// and runs one at a time. Main thread only.
#include <cstdint>

// One private message; owns name, text and voice (tracked).
struct Velmora_MessageStruct {
    int32_t senderId;  // the other party: the sender, or the addressee of the player's own line
    char* name;        // null for the player's own lines
    int16_t len;       // bytes of text
    char* text;        // rich-text markup, zero-terminated
    int32_t speechId;
    int32_t voiceLen;  // 0 without voice
    char* voice;
    bool read;         // set once the text has been handed to the window
    Velmora_MessageStruct* next;
};

// One notification: a server-window script; owns data (tracked).
struct Velmora_AddFriendRequest {
    int32_t len;
    char* data;
    Velmora_AddFriendRequest* next;
};

// The limits of the message queue, all on the number of messages queued.
constexpr int kMessagePruneThreshold = 25;  // pruning of read messages starts here
constexpr int kMessagePruneTarget = 14;     // and stops as soon as this many remain
constexpr int kMessageQueueLimit = 24;      // more than this after pruning: refused
constexpr int kMessagePerSenderThreshold = 16;
constexpr int kMessagePerSenderKeep = 15;
constexpr int kNotificationLimit = 10;

void velmora_msgqueue_init();
// Frees every message and every notification, and empties both queues.
void velmora_msgqueue_deinit();

// Queues a message, which the queue takes over: it is returned, or null when refused (it
// is freed then). Prunes read messages first, trims the sender to its newest, then
// refreshes the open private-message window or, without one, queues a notification.
Velmora_MessageStruct* velmora_addMessage(Velmora_MessageStruct* message);

// The texts of the conversation with roleId joined oldest first in a new tracked buffer of
// their total + 2 bytes, which the caller frees; those messages become read. Null and
// *size 0 when there is no text (nothing is marked then).
char* velmora_readAllMessageByRoleId(int roleId, int* size);
Velmora_MessageStruct* velmora_getFirstUnreadMessage();
Velmora_MessageStruct* velmora_getFirstMessageByRoleId(int roleId);
// The first message with a voice clip of that speech id, or null.
const Velmora_MessageStruct* velmora_findMessageWithVoice(int speechId);
int velmora_hasNewMessage();
// Frees every read message.
void velmora_delReadMessage();
int velmora_getMessageCount();
// The oldest message; the queue follows its links.
const Velmora_MessageStruct* velmora_getMessageHead();

// Unlinks the message that follows predecessor (null: the head), frees it and lowers the
// count.
void removeMessageNode(Velmora_MessageStruct* message, Velmora_MessageStruct* predecessor);
void pruneReadMessages();
void limitMessagesOfRole(int roleId);
// Frees a message with its name, text and voice; null is ignored.
void velmora_freeMessage(Velmora_MessageStruct* message);

// Appends a notification that takes the bytes over; with kNotificationLimit queued the
// bytes are freed instead and null returned.
Velmora_AddFriendRequest* velmora_addAddFriendRequest(int len, char* data);
// Unlinks and returns the oldest notification (the caller owns it and its bytes), or null.
Velmora_AddFriendRequest* velmora_getAndRemoveAddFriendRequestNode();
int velmora_getNewRequestCount();
// Frees a notification with its bytes; null is ignored.
void velmora_freeAddFriendRequest(Velmora_AddFriendRequest* request);

// 0x1908: a private message; 0x1928: a notification script. 0, or -1 when dropped.
int velmora_receive_10_4(const char* data, long len);
int velmora_receive_10_20(const char* data, long len);

// 0x1907: a typed line to the target (the text cut at a character boundary to fit its
// 16-bit length); 0x192D: a recorded voice clip to the target.
int velmora_send_10_4(int32_t targetId, int len, const char* text, int32_t myRoleId);
int velmora_send_10_23(int32_t targetId, int32_t myRoleId, int32_t voiceLen, const char* voice);
