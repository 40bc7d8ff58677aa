// The interpreter: item rules, malformed items, the send buffer, windows by id.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Net/NetManager.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "TlvTestSupport.h"
#include "eng/Headless.h"
#include "eng/Log.h"
#include "support/FramePump.h"
#include "support/LoopbackPeer.h"

using namespace tlvtest;

namespace {

// One script run against a send buffer with known contents; the rows share the global buffer, so
// the loop sets it up anew for each.
struct BufferCase {
    const char* name;
    std::string script;
    std::string before;  // already in the send buffer
    std::string after;   // the send buffer afterwards
};

// Wraps from the inside out: every round makes the script so far the value of a new item 38. With
// 0 levels the script comes back unchanged.
std::string nest(const std::string& inner, int levels) {
    std::string s = inner;
    for (int i = 0; i < levels; ++i) s = zip(s);
    return s;
}

class Interpreter : public ScriptTest {};

TEST_F(Interpreter, ItemsAndMalformedItemsLeaveTheSendBufferAsExpected) {
    // One byte short of the 1024 the buffer holds, so a 1-byte append just fits and a 2-byte
    // append does not.
    const std::string fill1023(1023, 'x');
    const std::vector<BufferCase> cases = {
        {"empty script does nothing", "", "ab", "ab"},
        {"items append in order", addData("\x01\x02") + addData("\x03"), "", "\x01\x02\x03"},
        {"a tag without meaning is skipped", addData("\x01") + item(5, "zzzz") + addData("\x03"), "", "\x01\x03"},
        {"tags 0 and above 40 are skipped", item(0, "") + item(41, "q") + addData("\x07"), "", "\x07"},
        {"a length past the end stops the script", addData("\x01") + u16(2) + s32(10) + "\x00\x01" + addData("\x09"),
         "", "\x01"},
        {"a negative length stops the script", addData("\x01") + u16(2) + s32(-1) + addData("\x09"), "", "\x01"},
        {"a header cut short stops the script", addData("\x01") + std::string("\x00\x02\x00", 3), "", "\x01"},
        {"a byte count past the value rejects only that item",
         item(2, u16(5) + "ab") + addData("\x04"), "", "\x04"},
        {"a byte count one past the value is rejected as well", item(2, u16(3) + "ab") + addData("\x04"), "", "\x04"},
        {"a value too short for its count is rejected", item(2, "\x00") + addData("\x04"), "", "\x04"},
        {"item 11 clears the buffer", item(11, "") + addData("\x05"), "abc", "\x05"},
        {"a reply may be assembled across scripts", addData("\x02"), "\x01", "\x01\x02"},
        {"filling to exactly 1024 is accepted", addData("y"), fill1023, fill1023 + "y"},
        {"an append to 1025 is rejected whole", addData("yz"), fill1023, fill1023},
        {"item 38 with zlib framing runs its script", zip(item(11, "") + addData("\x0a\x0b")), "old", "\x0a\x0b"},
        {"item 38 with gzip framing runs its script", zip(addData("\x0c"), 31), "", "\x0c"},
        {"a zipped item inside item 38 runs as well", nest(addData("\x0d"), 2), "", "\x0d"},
        {"a corrupt stream does nothing and the script goes on",
         item(38, "\x78\x9c\xff\xff\xff\xff") + addData("\x0e"), "", "\x0e"},
        {"a truncated stream does nothing",
         item(38, deflateWith(addData("\x0f"), 15).substr(0, 6)) + addData("\x10"), "", "\x10"},
        {"an empty item 38 does nothing", item(38, "") + addData("\x11"), "", "\x11"},
        {"fifteen nested streams still run", nest(addData("\x12"), 15), "", "\x12"},
        {"sixteen nested streams stop at the depth limit", nest(addData("\x13"), 16), "", ""},
        {"item 7 of type 3 does nothing", item(7, "\x03zz") + addData("\x14"), "", "\x14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        init_svrctrl();
        std::memcpy(sendCmdData, c.before.data(), c.before.size());
        // The fill must match the bytes just copied: appends go behind it, and bytes beyond it do
        // not count as content.
        cmdLen = static_cast<uint16_t>(c.before.size());
        run(c.script);
        EXPECT_EQ(sendBuffer(), c.after);
        // Checked after every row, the malformed and too deeply nested ones included. A level left
        // standing would count against the limit for the scripts that follow.
        EXPECT_EQ(Tlv_scriptDepth(), 0);
    }
}

TEST_F(Interpreter, NullScriptAndTheDepthLimitAreLogged) {
    eng::LogCapture log;
    // The length is positive on purpose, so the null pointer itself has to be noticed rather than
    // a length of 0.
    handleSvrCtrlMsg(nullptr, 40);
    // The script passed to run is level 1, so fifteen nested streams reach level 16 and the
    // sixteenth would be level 17.
    run(nest(addData("\x01"), 16));
    EXPECT_TRUE(log.contains("nested deeper than 16"));
    EXPECT_TRUE(log.contains("tlv tag:38"));
}

TEST_F(Interpreter, InflationPastTheCapIsAFailure) {
    // A script of 17 MiB: an item 2 whose value runs on as far as its length says.
    std::string big = u16(2) + s32(static_cast<int>(kTlvZipMaxSize)) + u16(1) + "\x01";
    // Makes the script 1 MiB longer than the cap while the item's stated length still lies within
    // it. Only the inflation limit can therefore stop this script, not the check of item lengths.
    big.resize(static_cast<size_t>(kTlvZipMaxSize) + 1024 * 1024, '\0');
    eng::LogCapture log;
    run(zip(big) + addData("\x02"));
    // Had any of the inflated script run, 0x01 would stand in the buffer. The item behind the
    // refused stream still runs.
    EXPECT_EQ(sendBuffer(), "\x02");
    EXPECT_TRUE(log.contains("inflation failed"));
}

TEST_F(Interpreter, TheInflationCapIsSharedByEveryStreamOfOneScript) {
    // 10 MiB each: one fits the cap, a second stream of the same script (beside it or
    // inside it) does not; the next script starts with the whole cap again.
    const std::string tenMiB = item(99, std::string(10u * 1024 * 1024, 'a'));
    // This line is logged once for each big item reached, so counting it tells how many of the
    // streams were really inflated and run.
    const std::string tenMiBLine = "tlv tag:99, len:" + std::to_string(tenMiB.size());
    eng::LogCapture log;
    // Two streams side by side need 20 MiB together; the first is run, the second is refused.
    run(zip(tenMiB) + zip(tenMiB) + addData("\x01"));
    EXPECT_EQ(log.count(tenMiBLine), 1u);
    EXPECT_EQ(log.count("inflation failed"), 1u);
    EXPECT_EQ(sendBuffer(), "\x01") << "the script goes on after the refused stream";
    // The capture gathers lines until it is cleared, so without this the counts of the runs would
    // add up.
    log.clear();
    // The inner stream comes first and is refused, since the outer one has already used its share.
    // The plain item behind it, in the same outer stream, still runs and gives the single line.
    run(zip(zip(tenMiB) + tenMiB));
    EXPECT_EQ(log.count(tenMiBLine), 1u) << "the outer stream used 10 MiB of the cap";
    EXPECT_EQ(log.count("inflation failed"), 1u);
    log.clear();
    run(zip(tenMiB));
    EXPECT_EQ(log.count(tenMiBLine), 1u);
    EXPECT_FALSE(log.contains("inflation failed"));
}

TEST_F(Interpreter, EveryItemLogsItsTagAndFullSize) {
    eng::LogCapture log;
    run(addData("\x01\x02") + item(99, "abc"));
    // The logged length includes the 6-byte header: 6 + 2 for the count + 2 data bytes make 10,
    // and 6 + 3 make 9 for the item with tag 99.
    EXPECT_TRUE(log.contains("tlv tag:2, len:10"));
    EXPECT_TRUE(log.contains("tlv tag:99, len:9"));
    // An item whose length runs past the script still logs its header first.
    log.clear();
    // Keeps just the two tag bytes of a real item and claims 40 value bytes where one follows,
    // hence 6 + 40 = 46 in the log.
    run(item(11, "").substr(0, 2) + s32(40) + "x");
    EXPECT_TRUE(log.contains("tlv tag:11, len:46"));
    EXPECT_TRUE(log.contains("tlv item malformed"));
}

TEST_F(Interpreter, ScriptsCloseTheWaitBoxFirstEvenWhenEmpty) {
    Tlv_waitMsgbox::show(30);
    ASSERT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    // A null script of length 0 has no items to run, yet the box must go: any answer from the
    // server ends the wait.
    start_svrctrl(nullptr, 0);
    EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox, nullptr);

    // ...and before the first item runs: item 16 in the script shows a new one.
    Tlv_waitMsgbox::show(30);
    run(item(16, "\x05"));
    ASSERT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
    EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox->getParent(), scene);
    // A single child means the old box left the scene and did not merely lose its place in the
    // global pointer.
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(Interpreter, LocalFunctionItemTakesSixIntegers) {
    // Static, because the hook is a lambda without captures and can reach only variables of static
    // lifetime.
    static std::vector<long> got;
    got.clear();
    Tlv_windowHooks().runLocalFunc = [](long code, long a, long b, long c, long d, long e) {
        got = {code, a, b, c, d, e};
    };
    std::string six = s32(0x20003) + s32(1) + s32(-2) + s32(3) + s32(4) + s32(5);
    run(item(21, six));
    EXPECT_EQ(got, (std::vector<long>{0x20003, 1, -2, 3, 4, 5}));
    // Emptied before each run, so that values from the run before cannot pass for a new call.
    got.clear();
    // Bytes behind the sixth integer are ignored: a value of 28 bytes gives the same call as one
    // of 24.
    run(item(21, six + s32(99)));
    EXPECT_EQ(got, (std::vector<long>{0x20003, 1, -2, 3, 4, 5}));
    got.clear();
    // 20 bytes hold only five integers. The hook is then not called at all, rather than called
    // with a made-up sixth value.
    run(item(21, six.substr(0, 20)));
    EXPECT_TRUE(got.empty());
}

// The first byte of item 7 picks the hook, 1 for text and 2 for list, and is not passed on. Item
// 40 carries a node id, a count and that many text bytes.
TEST_F(Interpreter, WindowItemsReachTheirHooksWithTheRestOfTheValue) {
    static std::string text, list, guide;
    text.clear(); list.clear(); guide.clear();
    // The text comes as pointer and length, so the hook copies exactly n bytes and relies on no
    // terminator.
    Tlv_windowHooks().showText = [](const char* v, int n) { text.assign(v, n); };
    Tlv_windowHooks().showList = [](const char* v, int n) { list.assign(v, n); };
    Tlv_windowHooks().showGuide = [](int nodeId, char* t, int n) {
        guide = std::to_string(nodeId) + ":" + std::string(t, n);
        // The guide text is handed over to the hook, which must free it; the text and list hooks
        // only borrow theirs.
        VELMORA_FREE(t);
    };
    // The last guide's count is one past its bytes: refused, the one before stands.
    run(item(7, "\x01T1") + item(7, "\x02L2") + item(40, s32(77) + u16(2) + "hi") + item(40, s32(1) + u16(9) + "x") +
        item(40, s32(5) + u16(3) + "ab"));
    EXPECT_EQ(text, "T1");
    EXPECT_EQ(list, "L2");
    EXPECT_EQ(guide, "77:hi");
}

class Windows : public ScriptTest {};

TEST_F(Windows, CloseTopPopupPopsStaleIdsAndClosesTheNewestThatExists) {
    run(closeWin(0));  // no popup: nothing
    // -10000 stands for no popup open. Popups get ids downwards from there, so the newest has the
    // lowest.
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10000);

    eng::Node* first = addPopup();   // -10001
    eng::Node* second = addPopup();  // -10002
    addPopup()->removeFromParent();  // -10003, gone without giving its id back
    // The removed popup's id is still on top, which makes it a stale id for the next call to find.
    ASSERT_EQ(CommonModalLayer::getTopCommonWinId(), -10003);
    // Id 0 means the newest popup. No node carries -10003, so that id is popped and the search
    // goes on to -10002, which exists and is closed.
    run(closeWin(0));
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_EQ(first->getParent(), scene);
    // Only the stale id was popped. The id of the popup just closed still reads as the top one.
    EXPECT_EQ(CommonModalLayer::getTopCommonWinId(), -10002);
}

TEST_F(Windows, CloseByIdRemovesThatChildOnly) {
    auto* w = eng::Node::create();
    // The third argument is the node's tag, and the tag is the window id that item 1 looks for.
    scene->addChild(w, 0, 1013);
    // An id that no child carries closes nothing, not even a neighbour.
    run(closeWin(1014));
    EXPECT_EQ(w->getParent(), scene);
    run(closeWin(1013) + item(1, "\x00\x00"));  // the second value is too short
    EXPECT_EQ(w->getParent(), nullptr);
}

TEST_F(Windows, CloseAllRemovesPopupsAndServerWindowsOnly) {
    std::vector<eng::Node*> gone = {addPopup(), addPopup(), addPopup()};
    // 1000 and 1300 are the two ends of the range of server windows; 1301 below is the first id
    // outside it and must stay.
    for (int id : {1000, 1300}) {
        gone.push_back(eng::Node::create());
        scene->addChild(gone.back(), 0, id);
    }
    auto* stays = eng::Node::create();
    scene->addChild(stays, 0, 1301);
    auto* plain = eng::Node::create();
    // Added without a tag, as an ordinary part of the scene that belongs to no window range.
    scene->addChild(plain);
    closeAllTlv();
    for (eng::Node* n : gone) EXPECT_EQ(n->getParent(), nullptr);
    EXPECT_EQ(stays->getParent(), scene);
    EXPECT_EQ(plain->getParent(), scene);
}

// A node named "layer" stands for a node-tree window, "input" for an input window.
void installFakeWindows() {
    Tlv_windowHooks().asTlvLayer = [](eng::Node* n) {
        // The cast pointer serves as an address to compare or test for null. The node is no real
        // Tlv_layer, so nothing in these tests may look inside it.
        return n->getName() == "layer" ? reinterpret_cast<Tlv_layer*>(n) : nullptr;
    };
    Tlv_windowHooks().editBoxText = [](eng::Node* n, const char** t, int* len) {
        // False means that the node is no input window. An input window with no text is a
        // different case: it returns true with a length of 0.
        if (n->getName() != "input") return false;
        *t = static_cast<const char*>(n->getUserData());
        *len = *t ? static_cast<int>(std::strlen(*t)) : 0;
        return true;
    };
}

TEST_F(Windows, FindLayerByIdTakesTaggedOrNewestNodeTreeWindow) {
    installFakeWindows();
    EXPECT_EQ(findTlvLayerById(0), nullptr);
    auto* server = eng::Node::create();
    server->setName("layer");
    scene->addChild(server, 0, 1050);
    auto* notLayer = eng::Node::create();
    scene->addChild(notLayer, 0, 1051);
    EXPECT_EQ(findTlvLayerById(1050), reinterpret_cast<Tlv_layer*>(server));
    // A node with the right tag is not enough; it must also be a node-tree window.
    EXPECT_EQ(findTlvLayerById(1051), nullptr);
    // Id 0 searches among popups only, so the server window tagged 1050 is not found through it.
    EXPECT_EQ(findTlvLayerById(0), nullptr);

    eng::Node* older = addPopup();
    older->setName("layer");
    addPopup();  // newest, but not a node-tree window
    // The newest popup is passed over because it is of the wrong kind, and the search goes on to
    // the older one.
    EXPECT_EQ(findTlvLayerById(0), reinterpret_cast<Tlv_layer*>(older));
}

TEST_F(Windows, EditBoxItemAppendsTheNewestInputText) {
    installFakeWindows();
    run(item(3, ""));
    // Without an input window not even a count is appended.
    EXPECT_EQ(sendBuffer(), "");

    eng::Node* a = addPopup();
    a->setName("input");
    run(item(3, "ignored"));
    // An input window without text still appends its 2-byte count of 0. The item's own value, here
    // "ignored", plays no part.
    EXPECT_EQ(sendBuffer(), std::string("\x00\x00", 2));

    eng::Node* b = addPopup();
    b->setName("input");
    // The literal is split because a hex escape takes every hex digit that follows, so the 9 would
    // be read as part of it. The array is static since the node keeps only the raw pointer.
    static char typed[] = "\xe4\xb8\xad" "9";
    b->setUserData(typed);
    // Item 11 first removes the two count bytes left by the run before. The newer window's text
    // follows with count 4: three bytes for the Chinese character and one for the digit.
    run(item(11, "") + item(3, ""));
    EXPECT_EQ(sendBuffer(), std::string("\x00\x04\xe4\xb8\xad" "9", 6));

    // Count and text are appended whole or not at all: 1019 + 2 + 4 passes 1024.
    const std::string fill1019(1019, 'f');
    std::memcpy(sendCmdData, fill1019.data(), fill1019.size());
    cmdLen = static_cast<uint16_t>(fill1019.size());
    run(item(3, ""));
    EXPECT_EQ(sendBuffer(), fill1019);
}

TEST_F(Windows, NodeItemsFindTheirWindowFirst) {
    installFakeWindows();
    static int updates = 0;
    updates = 0;
    Tlv_windowHooks().updateData = [](int winId, Tlv_layer* layer, const char*, int) {
        ++updates;
        // The status root is the one window id for which the hook is called with a null layer; for
        // other ids the window must have been found.
        EXPECT_EQ(layer == nullptr, winId == kTlvStatusRootId);
    };
    Tlv_windowHooks().nodeUserData = [](Tlv_layer*, int nodeId, const char** d, int* n) {
        *d = "UD";
        *n = 2;
        // The data is filled in for every node, but false for any node other than 7 must keep it
        // out of the buffer.
        return nodeId == 7;
    };
    run(item(25, s32(1091) + "nodes") + item(25, s32(1200) + "nodes"));
    EXPECT_EQ(updates, 1);  // 1200 names no window
    auto* layer = eng::Node::create();
    layer->setName("layer");
    scene->addChild(layer, 0, 1200);
    // One update for the window that now exists, then node 7 appends its two bytes and node 8
    // nothing.
    run(item(25, s32(1200)) + item(34, s32(1200) + s32(7)) + item(34, s32(1200) + s32(8)));
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(sendBuffer(), "UD");
}

} // namespace

namespace {
// Scripts whose item 10 sends the buffer to a peer over a real connection.
class InterpreterSending : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        NetManager::g_connect("127.0.0.1", peer.port());
        // The connection is made while frames are pumped, so the test waits for state 2 before a
        // script tries to send.
        ASSERT_TRUE(support::pumpUntil([] { return NetManager::_gNetManager->getState() == 2; }));
    }
    void TearDown() override {
        // Closed while the base fixture and the peer still exist; the peer is a member and is
        // destroyed only after TearDown.
        NetManager::g_close();
        ScriptTest::TearDown();
    }
    static bool bufferAllZero() {
        // Goes through the whole array and not just the filled part, since the fill is 0 after a
        // send and would hide bytes left behind.
        for (unsigned char b : sendCmdData)
            if (b != 0) return false;
        return true;
    }
    LoopbackPeer peer;
};

struct SendCase {
    const char* name;
    std::string before;     // already in the send buffer
    std::string script;
    std::string sent;       // the frame the peer gets first (a marker frame follows every case)
    std::string leftAfter;  // the buffer's fill afterwards
};
} // namespace

TEST_F(InterpreterSending, ItemTenSendsTheWholeBufferAndZeroesItOrSendsNothing) {
    const std::string fill1023(1023, 'x');
    // The smallest frame possible here: its own code and a hall word of 0, with no data. No row's
    // script sends under this code, so it cannot be mistaken for a reply.
    const std::string marker = LoopbackPeer::frame(0x0999, u16(0));
    const std::vector<SendCase> cases = {
        {"appends, sends under its code with the hall word, then zeroes", "",
         addData("\x01\x02") + addData("\x03") + sendData(0x1234), LoopbackPeer::frame(0x1234, u16(0) + "\x01\x02\x03"),
         ""},
        {"its own bytes go last", "\x07", sendData(0x1301, "\x08\x09"), LoopbackPeer::frame(0x1301, u16(0) + "\x07\x08\x09"),
         ""},
        {"an empty buffer sends a frame that ends after the hall word", "", sendData(0x1234),
         LoopbackPeer::frame(0x1234, u16(0)), ""},
        {"an append past 1024 sends nothing and keeps the buffer", fill1023, sendData(0x1234, "yz"), marker, fill1023},
        {"a byte count past the value sends nothing and keeps the buffer", "\x07", item(10, u16(0x1234) + u16(3) + "ab"),
         marker, "\x07"},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        init_svrctrl();
        // Clears the whole array, so that what bufferAllZero sees later comes from this row alone.
        std::memset(sendCmdData, 0, sizeof sendCmdData);
        std::memcpy(sendCmdData, c.before.data(), c.before.size());
        cmdLen = static_cast<uint16_t>(c.before.size());
        // The peer collects frames across all rows, so new ones are found by their place behind
        // those already seen.
        const size_t seen = peer.frames().size();
        run(c.script);
        EXPECT_EQ(sendBuffer(), c.leftAfter);
        if (c.leftAfter.empty()) {
            EXPECT_TRUE(bufferAllZero()) << "all 1024 bytes are zeroed after a send";
        }
        // A marker behind it: the first frame the peer gets after the script is what it sent.
        init_svrctrl();
        run(sendData(0x0999));
        // A script that sends nothing leaves the marker as the only new frame; the others give
        // their own frame and then the marker.
        const size_t expected = c.sent == marker ? 1 : 2;
        ASSERT_TRUE(peer.waitForFrames(seen + expected));
        // Index seen is the first new frame. For a refused send that is the marker itself, which
        // is why those rows name it as the frame sent.
        EXPECT_TRUE(peer.frames().at(seen) == c.sent) << "the first frame after the script";
    }
}

TEST_F(Interpreter, ItemElevenZeroesTheWholeBuffer) {
    // All bytes are set but the fill is only 3: clearing just the filled part would leave every
    // later byte at 'q' and fail below.
    std::memset(sendCmdData, 'q', sizeof sendCmdData);
    cmdLen = 3;
    run(item(11, ""));
    EXPECT_EQ(cmdLen, 0);
    // ASSERT stops at the first byte that is not zero, instead of reporting up to 1024 of them.
    for (size_t i = 0; i < sizeof sendCmdData; ++i) ASSERT_EQ(sendCmdData[i], 0) << "byte " << i;
}

// The wait box of item 16 stays for the seconds the item gives, then goes by itself.
TEST_F(Interpreter, ItemSixteenShowsTheWaitBoxForItsSeconds) {
    for (int seconds : {2, 5, 200}) {  // an unsigned byte: 200 is not -56
        SCOPED_TRACE(seconds);
        // The braces build a string of exactly two bytes, so the closing zero byte is part of the
        // value.
        run(item(16, std::string{static_cast<char>(seconds), '\0'}));
        ASSERT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr);
        // The box is checked 0.2 seconds before and 0.2 seconds after its time: for 2 seconds, at
        // 1.8 and at 2.2.
        eng::headless::advance(static_cast<float>(seconds) - 0.2f);
        EXPECT_NE(Tlv_waitMsgbox::g_waitMsgbox, nullptr) << "still up just before its time";
        eng::headless::advance(0.4f);
        EXPECT_EQ(Tlv_waitMsgbox::g_waitMsgbox, nullptr) << "gone just after it";
    }
}
