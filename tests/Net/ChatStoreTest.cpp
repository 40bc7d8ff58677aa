// The chat history with its limit, the reads by channel that the chat window and strips
// make, the roll and voice-id queues, and the chat line message 0x1A04.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Net/velmora_chat.h"
#include "Net/velmora_msgParse.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Util/velmora_mem.h"
#include "eng/Ref.h"
#include "support/WireBytes.h"

namespace {
using support::WireBytes;

// The text is copied to the heap because the store takes it over. The -1, 0 and null stand for a
// line without a voice.
Velmora_WorldMsgSt* addLine(int channel, const std::string& text, int sender = 1) {
    return velmora_addWorldMsg(channel, sender, static_cast<int>(text.size()), getStringCopy(text.c_str()), -1, 0,
                               nullptr);
}

// The text is cut by the stored length, and a missing line gives a marker instead of a null
// access.
std::string textAt(int index) {
    const Velmora_WorldMsgSt* line = velmora_getWorldMsg(index);
    return line ? std::string(line->text, static_cast<size_t>(line->len)) : "<none>";
}

// The read as bytes, its terminating zero included; "<null>" for no buffer.
std::string readBytes(int channel, int maxCount, int* sizeOut = nullptr) {
    // The size starts at -1, so a read that returns no buffer must still write its 0 for the
    // checks to pass.
    int size = -1;
    char* out = velmora_readAllMessageByType(channel, maxCount, &size);
    if (sizeOut) *sizeOut = size;
    std::string r = out ? std::string(out, static_cast<size_t>(size)) : "<null>";
    // The buffer belongs to the caller of the read and is freed here once its bytes are copied.
    VELMORA_FREE(out);
    return r;
}

int parse(unsigned short code, const std::string& body) {
    return velmora_msgParse(code, body.data(), static_cast<long>(body.size()));
}

// An allocator that fails from the nth call on.
int g_allocationsLeft = 0;
// The counter also falls on refused calls, so once it has run out every further call fails.
// Starting at 2, the first two calls get memory and the third is the first to return null;
// starting at 0, the first call already fails.
void* failingAfter(size_t n) { return g_allocationsLeft-- > 0 ? std::malloc(n) : nullptr; }
} // namespace

TEST(ChatStore, AFullHistoryLosesItsTenOldestBeforeTheNextLine) {
    struct Case {
        int before;
        int after;
        const char* first;
    } cases[] = {{100, 91, "line 10"}, {99, 100, "line 0"}, {0, 1, "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        velmora_chat_deinit();
        // The lines are spread over channels 0 to 5, so the drop is seen to go by age and not by
        // channel.
        for (int i = 0; i < c.before; ++i) addLine(i % 6, "line " + std::to_string(i));
        ASSERT_EQ(velmora_getWorldMsgCount(), c.before);
        addLine(0, "new");
        EXPECT_EQ(velmora_getWorldMsgCount(), c.after);
        EXPECT_EQ(textAt(0), c.first);
        EXPECT_EQ(textAt(c.after - 1), "new");
    }
    // Filled far past the limit, it never holds more than 100 lines.
    velmora_chat_deinit();
    // From the limit on the count runs in tens: the 101st line brings it to 91, the 110th back to
    // 100, and so does the 1000th, the highest value allowed.
    for (int i = 0; i < 1000; ++i) addLine(0, "x");
    EXPECT_LE(velmora_getWorldMsgCount(), 100);
}

// A read picks the newest maxCount lines of the channel but writes them oldest first, joined by
// line breaks with none at the end. Channel 6 matches every channel. The size includes the
// terminating zero: "bb", a break, "c" and the zero make 5.
TEST(ChatStore, ReadsTheLastLinesOfAChannelOldestFirst) {
    // Scene lines a, bb and c with two lines of other channels between them.
    addLine(3, "a");
    addLine(0, "x");
    addLine(3, "bb");
    addLine(5, "y");
    addLine(3, "c");
    struct Case {
        const char* name;
        int channel, maxCount;
        // The literals are built with an explicit length, because a string made from the pointer
        // alone would stop at the zero and lose it from the comparison.
        std::string bytes;  // with the terminating zero
        int size;
    } cases[] = {
        {"the last two scene lines", 3, 2, std::string("bb\nc\0", 5), 5},
        {"fewer scene lines than asked", 3, 5, std::string("a\nbb\nc\0", 7), 7},
        {"all channels", 6, 5, std::string("a\nx\nbb\ny\nc\0", 11), 11},
        {"the newest line of all", 6, 1, std::string("c\0", 2), 2},
        {"one match before the newest lines", 0, 2, std::string("x\0", 2), 2},
        {"the oldest line only", 3, 3, std::string("a\nbb\nc\0", 7), 7},
        {"a channel without lines", 4, 20, "<null>", 0},
        {"maxCount 0", 3, 0, "<null>", 0},
        {"maxCount below 0", 6, -1, "<null>", 0},
    };
    for (const Case& c : cases) {
        int size = -1;
        EXPECT_EQ(readBytes(c.channel, c.maxCount, &size), c.bytes) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    velmora_chat_deinit();
    EXPECT_EQ(readBytes(6, 20), "<null>") << "an empty history";
}

// The views exist before the lines are added and nobody refreshes them by hand, so what they show
// must come from the add itself. A strip keeps the last two lines, 3 + 1 + 5 + 1 = 10 bytes, while
// the window shows all three in 14.
TEST(ChatStore, ALineRefreshesEveryStripAndTheOpenWindow) {
    eng::RefPtr<ChatPanel> strip1(ChatPanel::create());
    eng::RefPtr<ChatPanel> strip2(ChatPanel::create());
    eng::RefPtr<ChatLayer> window(ChatLayer::create());
    for (const char* t : {"one", "two", "three"}) addLine(0, t);
    // Both strips are checked, since a refresh that knew only the latest one would leave the other
    // without text.
    for (ChatPanel* strip : {strip1.get(), strip2.get()}) {
        ASSERT_NE(strip->getShownText(), nullptr);
        EXPECT_EQ(std::string(strip->getShownText(), static_cast<size_t>(strip->getShownLength())),
                  std::string("two\nthree\0", 10));
    }
    ASSERT_NE(window->getShownText(), nullptr);
    EXPECT_EQ(std::string(window->getShownText(), static_cast<size_t>(window->getShownLength())),
              std::string("one\ntwo\nthree\0", 14));
}

// The store owns the text and the voice from the moment of the call, even when it returns null. A
// caller that freed them after a failure would free them twice.
TEST(ChatStore, ALineThatCannotBeStoredTakesItsTextAndVoiceWithIt) {
    eng::RefPtr<ChatPanel> strip(ChatPanel::create());
    addLine(0, "kept");
    // A null text: nothing stored, nothing refreshed, the voice freed.
    EXPECT_EQ(velmora_addWorldMsg(0, 1, 3, nullptr, 4, 3, getStringCopy("ogg")), nullptr);
    EXPECT_EQ(velmora_getWorldMsgCount(), 1);
    // No memory for the line: the text and the voice go.
    char* text = getStringCopy("lost");
    char* voice = getStringCopy("ogg");
    // The limit is set after both copies are made, so the only allocations that can fail are those
    // of the add.
    g_allocationsLeft = 0;
    auto previous = velmora_setHeapAllocator(failingAfter);
    Velmora_WorldMsgSt* line = velmora_addWorldMsg(0, 1, 4, text, 5, 3, voice);
    // The earlier allocator goes back in before the checks, so nothing after this point runs on
    // the failing one.
    velmora_setHeapAllocator(previous);
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(velmora_getWorldMsgCount(), 1);
    EXPECT_EQ(std::string(strip->getShownText(), static_cast<size_t>(strip->getShownLength())),
              std::string("kept\0", 5));
    // The allocation report of this test stays empty: both were freed.
}

// A stored voiceLen above 0 means that there are bytes behind it. The second line passes length 5
// with a null voice and is kept as a plain line with length 0.
TEST(ChatStore, ALineOwnsItsVoiceOnlyWithALength) {
    Velmora_WorldMsgSt* line = velmora_addWorldMsg(3, 9, 2, getStringCopy("hi"), 12, 3, getStringCopy("ogg"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->speechId, 12);
    EXPECT_EQ(line->channel, 3);
    EXPECT_EQ(line->senderId, 9);
    EXPECT_EQ(line->voiceLen, 3);
    Velmora_WorldMsgSt* noVoice = velmora_addWorldMsg(3, 9, 2, getStringCopy("hi"), 13, 5, nullptr);
    ASSERT_NE(noVoice, nullptr);
    EXPECT_EQ(noVoice->voiceLen, 0) << "a length without bytes is no voice";
}

// Each store gets one entry and the flag is set by hand, so a tear-down that forgot one of the
// four would fail here. It must also work twice in a row.
TEST(ChatStore, TearDownEmptiesTheHistoryBothQueuesAndThePlayingFlag) {
    addLine(0, "line");
    velmora_addRollMsg(4, getStringCopy("roll"));
    addNewSpeechId(3);
    isPlayingSpeech = true;
    velmora_chat_deinit();
    EXPECT_EQ(velmora_getWorldMsgCount(), 0);
    EXPECT_EQ(velmora_getRollMsgCount(), 0);
    EXPECT_EQ(velmora_getSpeechIdCount(), 0);
    EXPECT_FALSE(isPlayingSpeech) << "a stopped clip never reports its end";
    velmora_chat_deinit();  // empty already
    velmora_chat_init();
    EXPECT_FALSE(isPlayingSpeech);
}

// Both queues drop a single entry for each one too many, unlike the history, which drops ten at
// once. After 51 messages "roll 0" is gone, and after ids 1000 to 1100 the oldest left is 1001.
TEST(ChatStore, TheQueuesDropTheirOldestPastTheirBound) {
    for (int i = 0; i < 51; ++i) {  // one past the bound of 50
        std::string t = "roll " + std::to_string(i);
        velmora_addRollMsg(static_cast<short>(t.size()), getStringCopy(t.c_str()));
    }
    EXPECT_EQ(velmora_getRollMsgCount(), 50);
    VelmoraRollMsgSt* oldest = velmora_getRollMsg();
    ASSERT_NE(oldest, nullptr);
    EXPECT_STREQ(oldest->text, "roll 1");
    // The message taken from the queue now belongs to the caller, text and record apart. The text
    // goes first because it is reached through the record.
    VELMORA_FREE(oldest->text);
    VELMORA_FREE(oldest);

    for (int i = 0; i < 101; ++i) addNewSpeechId(1000 + i);  // one past 100
    EXPECT_EQ(velmora_getSpeechIdCount(), 100);
    EXPECT_EQ(popSpeechId(), 1001);
    clearAllNewSpeechId();
    // An empty queue answers -1, so -1 cannot serve as a real voice id.
    EXPECT_EQ(popSpeechId(), -1);
}

TEST(ChatStore, AChatLineMessageAddsItsLineAndARollMessageWhenItCarriesOne) {
    // The channel, a byte and the sender take 9 bytes, then come the two strings with their 2-byte
    // lengths and a tail of 12 bytes that the parser does not use. With "wheel" and "hello" that
    // makes 9 + 7 + 7 + 12 = 35.
    auto body = [](const std::string& roll, const std::string& text) {
        return WireBytes().i32(4).u8(0).i32(55).str16(roll).str16(text).i32(1).i32(2).u16(3).u16(4).str();
    };
    // The cut at 25 falls two bytes into the tail, when both strings are complete, and still
    // nothing is stored: the message counts as a whole or not at all. The length 0xFFFF reads as
    // -1, because the roll length is signed.
    struct Case {
        const char* name;
        std::string body;
        int lines;
        int rolls;
        std::string rollText;
    } cases[] = {
        {"rollLen 0", body("", "hello"), 1, 0, ""},
        {"rollLen 5", body("wheel", "hello"), 1, 1, "wheel"},
        {"cut in the unused tail", body("wheel", "hello").substr(0, 25), 0, 0, ""},
        {"text longer than the body", WireBytes().i32(4).u8(0).i32(55).str16("").u16(90).raw("ab").str(), 0, 0, ""},
        {"negative roll length", WireBytes().i32(4).u8(0).i32(55).u16(0xFFFF).str(), 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velmora_chat_deinit();
        parse(0x1A04, c.body);
        ASSERT_EQ(velmora_getWorldMsgCount(), c.lines);
        ASSERT_EQ(velmora_getRollMsgCount(), c.rolls);
        if (c.lines) {
            const Velmora_WorldMsgSt* line = velmora_getWorldMsg(0);
            EXPECT_EQ(line->channel, 4);
            EXPECT_EQ(line->senderId, 55);
            EXPECT_EQ(line->speechId, -1);
            EXPECT_EQ(line->voiceLen, 0);
            EXPECT_EQ(textAt(0), "hello");
        }
        if (c.rolls) {
            // Reading the roll message takes it out of the queue, so the test has to free both of
            // its blocks.
            VelmoraRollMsgSt* roll = velmora_getRollMsg();
            EXPECT_EQ(roll->len, static_cast<int16_t>(c.rollText.size()));
            EXPECT_EQ(std::string(roll->text, static_cast<size_t>(roll->len)), c.rollText);
            VELMORA_FREE(roll->text);
            VELMORA_FREE(roll);
        }
    }
}
