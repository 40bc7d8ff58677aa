/*
 * Keeps two singly linked lists, one of private messages and one of notification scripts, between
 * the network and the screens. A received message is decoded, then queueMessage prunes, refuses or
 * appends it, trims its conversation and refreshes the window or adds a notification, using the
 * same append function as scripts sent by the server. Messages are unlinked in removeMessageNode,
 * which keeps head, tail and count in step, while notifications are taken from the head. A message
 * pointer obtained from a lookup holds only until its node is removed.
 */
#include "Net/velmora_msgqueue.h"

#include <cstdint>
#include <cstring>

#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/MsgLayer.h"
#include "Tlv/Tlv_callFunCode.h"
#include "Tlv/Tlv_runLocalFunc.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/Log.h"

namespace {
// Head, tail and count describe one list and change together: when it is empty, both pointers are
// null and the count is 0.
Velmora_MessageStruct* messageHead = nullptr;
Velmora_MessageStruct* messageTail = nullptr;
int messageCount = 0;

Velmora_AddFriendRequest* requestHead = nullptr;
Velmora_AddFriendRequest* requestTail = nullptr;
// Counts the notifications waiting now, not those ever added: it rises on append, falls on
// removal, and is what kNotificationLimit is compared with.
int newRequestCount = 0;

// The function-local static registers the hook on the first call only; the comma operator yields
// true whatever addResetHook returns. Both paths that append a node call this first, so a filled
// list has its hook.
void emptyOnEngineReset() {
    static const bool hooked = (eng::Director::addResetHook([] { velmora_msgqueue_deinit(); }), true);
    (void)hooked;
}

// Both passes of velmora_readAllMessageByRoleId measure with this, so the bytes counted equal the
// bytes copied. A null text or a length of 0 or less counts as 0.
int textLength(const Velmora_MessageStruct* m) { return m->text && m->len > 0 ? m->len : 0; }

// The notification of a message that arrived while its window was closed: a script that
// opens the private-message window with the sender.
void notifyOfMessage(int senderId) {
    Tlv_callFunCode open(LOCALFUNC_OPEN_MSG, senderId, 0, 0, 0, 0);
    char* script = open.getTlvData();
    if (!script) {
        eng::log("velmora_addMessage: no memory for the notification of %d", senderId);
        return;
    }
    // The script passes to the notification queue, which frees it itself when full, so there is
    // nothing to free here. The message stays queued even if its notification is dropped.
    velmora_addAddFriendRequest(open.getTlvDatalen(), script);
}

Velmora_MessageStruct* queueMessage(Velmora_MessageStruct* m) {
    if (!m) return nullptr;
    emptyOnEngineReset();
    // Pruning comes before the limit check so that read messages make room first. With 25 queued
    // and 3 of them read, 22 remain and the new one becomes the 23rd; with 25 unread, it is
    // refused.
    pruneReadMessages();
    if (messageCount > kMessageQueueLimit) {
        eng::log("velmora_addMessage: %d unread messages queued, the message of %d refused", messageCount,
                 m->senderId);
        velmora_freeMessage(m);
        return nullptr;
    }
    // velmora_receive_10_4 leaves next unset, so the list must be terminated here before the node
    // is linked.
    m->next = nullptr;
    if (messageTail) messageTail->next = m;
    else messageHead = m;
    messageTail = m;
    ++messageCount;
    const int senderId = m->senderId;
    // The trim removes from the head side and keeps the sender's newest 15, so the node just
    // appended survives it.
    limitMessagesOfRole(senderId);
    MsgLayer* window = MsgLayer::getInstance();
    if (window) window->updateData();
    // A message of another conversation than the open one is announced all the same:
    // otherwise it stays unread and unannounced and fills the queue.
    if (!window || window->getContactRoleId() != senderId) notifyOfMessage(senderId);
    return m;
}
} // namespace

// Only resets the pointers and counts and frees nothing: nodes still queued would be lost, so both
// lists must be empty or have gone through velmora_msgqueue_deinit.
void velmora_msgqueue_init() {
    emptyOnEngineReset();
    messageHead = messageTail = nullptr;
    messageCount = 0;
    requestHead = requestTail = nullptr;
    newRequestCount = 0;
}

// Empties both lists from the head, so the null predecessor is right on each pass. It may run on
// empty lists and be repeated.
void velmora_msgqueue_deinit() {
    while (messageHead) removeMessageNode(messageHead, nullptr);
    messageTail = nullptr;
    messageCount = 0;
    while (Velmora_AddFriendRequest* r = velmora_getAndRemoveAddFriendRequestNode()) velmora_freeAddFriendRequest(r);
    requestTail = nullptr;
    newRequestCount = 0;
}

void velmora_freeMessage(Velmora_MessageStruct* m) {
    if (!m) return;
    VELMORA_FREE(m->name);
    VELMORA_FREE(m->text);
    VELMORA_FREE(m->voice);
    VELMORA_FREE(m);
}

Velmora_MessageStruct* velmora_addMessage(Velmora_MessageStruct* message) { return queueMessage(message); }

// The caller must pass the true predecessor, since it is not checked: null for a message that is
// not the head would make the list start after it and lose the nodes before.
void removeMessageNode(Velmora_MessageStruct* m, Velmora_MessageStruct* predecessor) {
    if (!m) return;
    if (predecessor) predecessor->next = m->next;
    else messageHead = m->next;
    // Removing the last node moves the tail back to its predecessor; for a sole node that is null,
    // matching the head.
    if (messageTail == m) messageTail = predecessor;
    --messageCount;
    velmora_freeMessage(m);
}

// Oldest read messages go first, and unread ones are never removed. With 25 queued and 20 read, 11
// are freed and 14 remain; with only 5 read, all 5 go and 20 remain.
void pruneReadMessages() {
    if (messageCount < kMessagePruneThreshold) return;
    Velmora_MessageStruct* before = nullptr;
    Velmora_MessageStruct* m = messageHead;
    while (m && messageCount > kMessagePruneTarget) {
        // The link is saved first because removeMessageNode frees m; before advances only over
        // nodes that stay.
        Velmora_MessageStruct* next = m->next;
        if (m->read) removeMessageNode(m, before);
        else before = m;
        m = next;
    }
}

// Counts first, then frees the sender's oldest messages, whether read or not. Other senders' nodes
// are only stepped over.
void limitMessagesOfRole(int roleId) {
    int count = 0;
    for (Velmora_MessageStruct* m = messageHead; m; m = m->next)
        if (m->senderId == roleId) ++count;
    // At 16 messages the excess is 1, so 15 remain; at 15 or fewer nothing is removed.
    int excess = count >= kMessagePerSenderThreshold ? count - kMessagePerSenderKeep : 0;
    Velmora_MessageStruct* before = nullptr;
    Velmora_MessageStruct* m = messageHead;
    while (m && excess > 0) {
        Velmora_MessageStruct* next = m->next;
        if (m->senderId == roleId) {
            removeMessageNode(m, before);
            --excess;
        } else {
            before = m;
        }
        m = next;
    }
}

// Works in two passes: the first sums the text lengths, the second copies and marks. Texts of 5
// and 7 bytes are joined without a separator into 12 bytes, and *size becomes 14.
char* velmora_readAllMessageByRoleId(int roleId, int* size) {
    if (size) *size = 0;
    int64_t total = 0;
    for (Velmora_MessageStruct* m = messageHead; m; m = m->next)
        if (m->senderId == roleId) total += textLength(m);
    if (total == 0) return nullptr;
    auto* out = static_cast<char*>(VELMORA_MALLOC(static_cast<int>(total) + 2));
    if (!out) return nullptr;
    size_t at = 0;
    for (Velmora_MessageStruct* m = messageHead; m; m = m->next) {
        if (m->senderId != roleId) continue;
        int n = textLength(m);
        if (n > 0) std::memcpy(out + at, m->text, static_cast<size_t>(n));
        at += static_cast<size_t>(n);
        // Reached also for a message without text, which thus becomes read as long as another
        // message of the conversation has some.
        m->read = true;
    }
    if (size) *size = static_cast<int>(total) + 2;
    return out;
}

Velmora_MessageStruct* velmora_getFirstUnreadMessage() {
    for (Velmora_MessageStruct* m = messageHead; m; m = m->next)
        if (!m->read) return m;
    return nullptr;
}

Velmora_MessageStruct* velmora_getFirstMessageByRoleId(int roleId) {
    for (Velmora_MessageStruct* m = messageHead; m; m = m->next)
        if (m->senderId == roleId) return m;
    return nullptr;
}

// Requires both a positive length and a buffer, so a text-only message with the same speech id is
// passed over.
const Velmora_MessageStruct* velmora_findMessageWithVoice(int speechId) {
    for (Velmora_MessageStruct* m = messageHead; m; m = m->next)
        if (m->speechId == speechId && m->voiceLen > 0 && m->voice) return m;
    return nullptr;
}

int velmora_hasNewMessage() { return velmora_getFirstUnreadMessage() ? 1 : 0; }

// Unlike pruneReadMessages, it has no threshold or target: the walk covers the whole list.
void velmora_delReadMessage() {
    Velmora_MessageStruct* before = nullptr;
    Velmora_MessageStruct* m = messageHead;
    while (m) {
        Velmora_MessageStruct* next = m->next;
        if (m->read) removeMessageNode(m, before);
        else before = m;
        m = next;
    }
}

int velmora_getMessageCount() { return messageCount; }

const Velmora_MessageStruct* velmora_getMessageHead() { return messageHead; }

// Takes data over on every path, including both failures, so callers must not free it afterwards.
// When the queue is full the newcomer is dropped and the waiting ones keep their places.
Velmora_AddFriendRequest* velmora_addAddFriendRequest(int len, char* data) {
    emptyOnEngineReset();
    if (newRequestCount >= kNotificationLimit) {
        eng::log("velmora_addAddFriendRequest: %d notifications waiting, this one dropped", kNotificationLimit);
        VELMORA_FREE(data);
        return nullptr;
    }
    auto* r = static_cast<Velmora_AddFriendRequest*>(VELMORA_MALLOC(sizeof(Velmora_AddFriendRequest)));
    if (!r) {
        eng::log("velmora_addAddFriendRequest: no memory, notification dropped");
        VELMORA_FREE(data);
        return nullptr;
    }
    r->len = len;
    r->data = data;
    r->next = nullptr;
    if (requestTail) requestTail->next = r;
    else requestHead = r;
    requestTail = r;
    ++newRequestCount;
    return r;
}

Velmora_AddFriendRequest* velmora_getAndRemoveAddFriendRequestNode() {
    Velmora_AddFriendRequest* r = requestHead;
    if (!r) return nullptr;
    requestHead = r->next;
    // Without this the tail would still point at the node handed out, and the next append would
    // link to it instead of setting the head.
    if (!requestHead) requestTail = nullptr;
    r->next = nullptr;
    --newRequestCount;
    return r;
}

int velmora_getNewRequestCount() { return newRequestCount; }

void velmora_freeAddFriendRequest(Velmora_AddFriendRequest* r) {
    if (!r) return;
    VELMORA_FREE(r->data);
    VELMORA_FREE(r);
}

// ---- decoders -----------------------------------------------------------------------------

int velmora_receive_10_4(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    auto* m = static_cast<Velmora_MessageStruct*>(VELMORA_MALLOC(sizeof(Velmora_MessageStruct)));
    if (!m) {
        eng::log("velmora_receive_10_4: no memory, message dropped");
        return -1;
    }
    int16_t nameLen = 0;
    // Each run follows its own length: name, text and voice. A 3-byte name, a 5-byte text and no
    // voice make a body of 4+2+3+2+5+4+4 = 24 bytes.
    bool ok = in.read<">ihphpiip">(&m->senderId, &nameLen, &m->name, &m->len, &m->text, &m->speechId, &m->voiceLen,
                      &m->voice);
    if (!ok) {
        eng::log("velmora_receive_10_4: body of %ld bytes refused", len);
        velmora_freeMessage(m);
        return -1;
    }
    m->read = false;
    // The queue may already have freed m when this returns, so m must not be used after the call.
    velmora_addMessage(m);
    return 0;
}

int velmora_receive_10_20(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    int16_t unused = 0;
    int32_t scriptLen = 0;
    char* script = nullptr;
    // An empty script is refused even if the read succeeded, hence the free below; the leading
    // 16-bit value is read only to get past it.
    if (!in.read<">hip">(&unused, &scriptLen, &script) || scriptLen < 1) {
        eng::log("velmora_receive_10_20: body of %ld bytes refused", len);
        VELMORA_FREE(script);
        return -1;
    }
    velmora_addAddFriendRequest(scriptLen, script);
    return 0;
}

// ---- senders ------------------------------------------------------------------------------

namespace table = velmora::table;

int velmora_send_10_4(int32_t targetId, int len, const char* text, int32_t myRoleId) {
    // The wire order differs from the parameter order: both role ids come first, then the text
    // with its length.
    return table::send_10_4.send(targetId, myRoleId, velmora::Bytes{text, len});
}

int velmora_send_10_23(int32_t targetId, int32_t myRoleId, int32_t voiceLen, const char* voice) {
    return table::send_10_23.send(targetId, myRoleId, velmora::Bytes{voice, voiceLen});
}
