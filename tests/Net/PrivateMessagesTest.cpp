// The private-message queue with its limits, the reads of one conversation, and the
// notification queue with the script a message leaves when its window is closed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/velmora_msgParse.h"
#include "Net/velmora_msgqueue.h"
#include "Scene/MsgLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Ref.h"
#include "support/WireBytes.h"

namespace {
using support::WireBytes;

// Builds a message on the game's heap, as velmora_addMessage takes the node over: it links that
// node or, when it refuses it, frees it. An empty text is stored as a null pointer with length 0,
// the form of a message that has only a voice.
Velmora_MessageStruct* make(int sender, const std::string& text, bool read = false) {
    auto* m = static_cast<Velmora_MessageStruct*>(VELMORA_MALLOC(sizeof(Velmora_MessageStruct)));
    m->senderId = sender;
    m->len = static_cast<int16_t>(text.size());
    m->text = text.empty() ? nullptr : getStringCopy(text.c_str());
    m->read = read;
    return m;
}

// The queue's texts, oldest first.
std::vector<std::string> allTexts() {
    // A null text comes out as an empty string, so the vector has one entry per queued message and
    // its size can be held against velmora_getMessageCount.
    std::vector<std::string> out;
    for (const Velmora_MessageStruct* m = velmora_getMessageHead(); m; m = m->next) out.push_back(m->text ? m->text : "");
    return out;
}

// A request taken from the queue belongs to the caller, so each one is freed here. Tests that add
// messages with the window closed call this, because those messages leave notifications behind
// that would otherwise stay allocated.
void drainNotifications() {
    while (Velmora_AddFriendRequest* r = velmora_getAndRemoveAddFriendRequestNode()) velmora_freeAddFriendRequest(r);
}

int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}
} // namespace

// Each case fills the queue, adds one more message and looks at both ends. With 12 of 25 read, 11
// are pruned and the new one joins: 25 - 11 + 1 = 15, and m11 is the oldest although it is read.
// With 5 read it is 25 - 5 + 1 = 21. With 24 queued nothing is pruned even though all are read,
// which gives 25.
TEST(PrivateMessages, TheQueueLimits) {
    struct Case {
        const char* name;
        int queued;       // messages from senders 0, 1, 2 ...
        int readOldest;   // of which the oldest are read
        int sameSender;   // or, instead, this many from sender 50 alone
        bool accepted;
        int after;
        const char* oldestLeft;
    } cases[] = {
        {"25 unread: the 26th is refused", 25, 0, 0, false, 25, "m0"},
        {"12 oldest read: 11 pruned, the twelfth stays", 25, 12, 0, true, 15, "m11"},
        {"5 read: all 5 pruned", 25, 5, 0, true, 21, "m5"},
        {"24 queued: below the threshold nothing is pruned", 24, 24, 0, true, 25, "m0"},
        {"a sender at 16 keeps its 15 newest", 0, 0, 15, true, 15, "m1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the message queue and the notifications, so that the counts of one case do not
        // run into the next.
        velmora_msgqueue_deinit();
        // Each message has its own sender, so the limit per sender stays out of the way and only
        // the limit on the whole queue is tested.
        for (int i = 0; i < c.queued; ++i) velmora_addMessage(make(i, "m" + std::to_string(i), i < c.readOldest));
        for (int i = 0; i < c.sameSender; ++i) velmora_addMessage(make(50, "m" + std::to_string(i)));
        // Sender 99 is not among senders 0 to 24, so it starts a conversation of its own. In the
        // last case sender 50 sends its sixteenth message, which pushes out m0 and leaves m1 to
        // m14 and the new one.
        Velmora_MessageStruct* newest = make(c.sameSender ? 50 : 99, "new");
        Velmora_MessageStruct* got = velmora_addMessage(newest);
        EXPECT_EQ(got != nullptr, c.accepted);
        if (c.accepted) {
            // The same pointer comes back: the queue links the node it was given and makes no
            // copy. After a refusal the node is already freed, so it must not be touched.
            EXPECT_EQ(got, newest);
        }
        EXPECT_EQ(velmora_getMessageCount(), c.after);
        std::vector<std::string> texts = allTexts();
        ASSERT_EQ(texts.size(), static_cast<size_t>(c.after));
        EXPECT_EQ(texts.front(), c.oldestLeft);
        // The single refused case has 25 messages queued, so its newest is m24.
        EXPECT_EQ(texts.back(), c.accepted ? "new" : "m24");
        drainNotifications();
        // A refused message was freed: the allocation report stays empty.
    }
}

TEST(PrivateMessages, AConversationIsReadAsItsTextsJoinedAndIsMarkedRead) {
    velmora_addMessage(make(7, "ab"));
    velmora_addMessage(make(8, "zz"));
    velmora_addMessage(make(7, "cd"));
    velmora_addMessage(make(9, ""));  // voice only
    velmora_addMessage(make(9, ""));
    // Five unread messages are queued and the result is still 1, so it is not a number of
    // messages.
    EXPECT_EQ(velmora_hasNewMessage(), 1);

    int size = -1;
    char* text = velmora_readAllMessageByRoleId(7, &size);
    ASSERT_NE(text, nullptr);
    // Both texts of sender 7 in queue order, 2 + 2 characters, and two zero bytes after them make
    // 6. The comparison gives the length explicitly, since a plain C string would end at the first
    // zero.
    EXPECT_EQ(size, 6);
    EXPECT_EQ(std::string(text, 6), std::string("abcd\0\0", 6));
    // The joined text is a new block that the caller has to free.
    VELMORA_FREE(text);
    Velmora_MessageStruct* first7 = velmora_getFirstMessageByRoleId(7);
    ASSERT_NE(first7, nullptr);
    EXPECT_TRUE(first7->read);
    EXPECT_EQ(velmora_getFirstUnreadMessage()->senderId, 8);

    // The -1 shows that the call itself writes the 0 when there is no text to return.
    size = -1;
    EXPECT_EQ(velmora_readAllMessageByRoleId(9, &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(velmora_getFirstMessageByRoleId(9)->read) << "nothing to show: nothing marked";
    EXPECT_EQ(velmora_readAllMessageByRoleId(42, &size), nullptr) << "no conversation";

    // Only the two messages of sender 7 are marked read, so of five messages the one of sender 8
    // and the two of sender 9 remain.
    velmora_delReadMessage();
    EXPECT_EQ(velmora_getMessageCount(), 3);
    EXPECT_EQ(velmora_getFirstMessageByRoleId(7), nullptr);
    drainNotifications();
}

TEST(PrivateMessages, AMessageWithTheWindowClosedLeavesTheScriptThatOpensIt) {
    // The four bytes of this sender id all differ, so a wrong byte order in the script would show.
    velmora_addMessage(make(0x01020304, "hi"));
    ASSERT_EQ(velmora_getNewRequestCount(), 1);
    Velmora_AddFriendRequest* r = velmora_getAndRemoveAddFriendRequestNode();
    ASSERT_NE(r, nullptr);
    // One local-function item: tag 21, length 24, code 0x10008, the sender, four zeros.
    std::string golden = WireBytes().u16(21).i32(24).i32(0x10008).i32(0x01020304).i32(0).i32(0).i32(0).i32(0).str();
    // Tag and length take 2 + 4 bytes, the six 32-bit values 24. The script contains zero bytes,
    // so it is compared by length and not as a C string.
    ASSERT_EQ(r->len, 30);
    EXPECT_TRUE(std::string(r->data, 30) == golden);
    EXPECT_EQ(r->next, nullptr);
    velmora_freeAddFriendRequest(r);
    EXPECT_EQ(velmora_getNewRequestCount(), 0);
    EXPECT_EQ(velmora_getAndRemoveAddFriendRequestNode(), nullptr);
}

// The window for role 7 is only created, not added to a scene, and still receives the messages.
// The one from 7 is shown and marked read without a notification; the one from 8 stays unread and
// leaves the script that names sender 8.
TEST(PrivateMessages, AnOpenWindowRefreshesItsConversationAndAnotherSendersMessageIsAnnounced) {
    eng::RefPtr<MsgLayer> window(MsgLayer::create(7, 0, "seven"));
    velmora_addMessage(make(7, "ab"));
    velmora_addMessage(make(8, "from B"));
    EXPECT_EQ(velmora_getNewRequestCount(), 1) << "only the other conversation's message is announced";
    Velmora_AddFriendRequest* r = velmora_getAndRemoveAddFriendRequestNode();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(std::string(r->data, 30) ==
                WireBytes().u16(21).i32(24).i32(0x10008).i32(8).i32(0).i32(0).i32(0).i32(0).str());
    velmora_freeAddFriendRequest(r);
    ASSERT_NE(window->getShownText(), nullptr);
    EXPECT_EQ(std::string(window->getShownText()), "ab");
    EXPECT_TRUE(velmora_getFirstMessageByRoleId(7)->read);
    EXPECT_FALSE(velmora_getFirstMessageByRoleId(8)->read);
}

TEST(PrivateMessages, TheNotificationQueueHoldsTenAndAcceptsAgainOnceOneIsTaken) {
    // The text is a heap copy that is handed over with the call; the test keeps no pointer to it,
    // not even for the eleventh, which is dropped.
    for (int i = 0; i < 10; ++i) ASSERT_NE(velmora_addAddFriendRequest(2, getStringCopy("ab")), nullptr);
    EXPECT_EQ(velmora_addAddFriendRequest(2, getStringCopy("xy")), nullptr) << "the eleventh is dropped";
    EXPECT_EQ(velmora_getNewRequestCount(), 10);
    velmora_addMessage(make(3, "hi"));  // its notification is dropped as well
    EXPECT_EQ(velmora_getNewRequestCount(), 10);
    // Taking one leaves nine, so the next request fits and the count is ten again.
    velmora_freeAddFriendRequest(velmora_getAndRemoveAddFriendRequestNode());
    EXPECT_NE(velmora_addAddFriendRequest(2, getStringCopy("cd")), nullptr);
    EXPECT_EQ(velmora_getNewRequestCount(), 10);
    // One call empties both queues.
    velmora_msgqueue_deinit();
    EXPECT_EQ(velmora_getNewRequestCount(), 0);
    EXPECT_EQ(velmora_getMessageCount(), 0);
}

TEST(PrivateMessages, TheMessagesFromTheServer) {
    auto message = [](const std::string& text, const std::string& voice) {
        return WireBytes().i32(7).str16("Ann").str16(text).i32(40).str32(voice).str();
    };
    // A message that decodes counts in both queues, as no window is open to show it. A body that
    // is cut, or whose length is negative or reaches past the end, must leave nothing in either:
    // no half-filled message and no notification for it.
    struct Case {
        const char* name;
        unsigned short code;
        std::string body;
        int messages;
        int notifications;
    } cases[] = {
        {"a message with voice", 0x1908, message("hello", "ogg"), 1, 1},
        {"a message cut in its voice", 0x1908, message("hello", "ogg").substr(0, 20), 0, 0},
        {"a voice longer than the body", 0x1908, WireBytes().i32(7).str16("A").str16("t").i32(1).i32(9).raw("x").str(),
         0, 0},
        {"a negative voice length", 0x1908, WireBytes().i32(7).str16("A").str16("t").i32(1).i32(-1).str(), 0, 0},
        {"a notification script", 0x1928, WireBytes().u16(0).str32("script").str(), 0, 1},
        {"a script past the body", 0x1928, WireBytes().u16(0).i32(10).raw("abc").str(), 0, 0},
        {"an empty script", 0x1928, WireBytes().u16(0).i32(0).str(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velmora_msgqueue_deinit();
        parse(c.code, c.body);
        EXPECT_EQ(velmora_getMessageCount(), c.messages);
        EXPECT_EQ(velmora_getNewRequestCount(), c.notifications);
    }
    // The loop only counts, so one good message and one good script are parsed again to check
    // their contents.
    velmora_msgqueue_deinit();
    parse(0x1908, message("hello", "ogg"));
    Velmora_MessageStruct* m = velmora_getFirstMessageByRoleId(7);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(m->name, "Ann");
    EXPECT_EQ(m->len, 5);
    EXPECT_STREQ(m->text, "hello");
    EXPECT_EQ(m->speechId, 40);
    ASSERT_EQ(m->voiceLen, 3);
    // The voice is plain data with its own length, so it is compared over voiceLen bytes, unlike
    // the name and text, which end in a zero.
    EXPECT_EQ(std::string(m->voice, 3), "ogg");
    EXPECT_FALSE(m->read);
    velmora_msgqueue_deinit();
    parse(0x1928, WireBytes().u16(0).str32("script").str());
    Velmora_AddFriendRequest* r = velmora_getAndRemoveAddFriendRequestNode();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->data, static_cast<size_t>(r->len)), "script");
    velmora_freeAddFriendRequest(r);
}
