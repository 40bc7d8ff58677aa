#pragma once
// The interpreter of server scripts.
//
// A script is a plain run of items {u16 tag, s32 length, value}, big-endian, with no
// header or terminator; its extent is the length the caller passes. Every script is
// untrusted: a malformed item header stops the script, a value that does not hold what
// its tag reads is rejected and the script goes on with the next item.
//
// Main thread only.
#include <cstdint>
#include <memory>

namespace eng { class Node; }
class Tlv_layer;

enum SVRCTRL_TAG {
    SVRCTRL_TAG_CLOSE_WINDOW = 1,
    SVRCTRL_TAG_ADD_DATA = 2,
    SVRCTRL_TAG_ADD_EDITBOX = 3,
    SVRCTRL_TAG_MSGBOX = 6,
    SVRCTRL_TAG_LIST = 7,
    SVRCTRL_TAG_EDITBOX = 9,
    SVRCTRL_TAG_SEND_DATA = 10,
    SVRCTRL_TAG_CLEAR_DATA = 11,
    SVRCTRL_TAG_EXIT_GAME = 12,
    SVRCTRL_TAG_WAIT_MSGBOX = 16,
    SVRCTRL_TAG_MENU = 17,
    SVRCTRL_TAG_CALL_FUNCODE = 21,
    SVRCTRL_TAG_MSGBOX_BMP = 23,
    SVRCTRL_TAG_LAYER = 24,
    SVRCTRL_TAG_UPDATE_DATA = 25,
    SVRCTRL_TAG_SENDTEXT_BYID = 32,
    SVRCTRL_TAG_ADD_LISTITEM = 33,
    SVRCTRL_TAG_SENDUSERDATA_BYID = 34,
    SVRCTRL_TAG_UPDATE_ATTR = 35,
    SVRCTRL_TAG_DELETE_ITEM = 36,
    SVRCTRL_TAG_ADD_ITEM = 37,
    SVRCTRL_TAG_ZIP = 38,
    SVRCTRL_TAG_NPCLIST = 39,
    SVRCTRL_TAG_GUIDE = 40,
};

// Server window ids, the range closeAllTlv clears.
constexpr int kTlvServerWinIdFirst = 1000;
constexpr int kTlvServerWinIdLast = 1300;
// The status display's node tree; not a window, but items 25 and 35 address it.
constexpr int kTlvStatusRootId = 1091;

constexpr int kTlvItemHeaderSize = 6;
constexpr int kSendCmdDataSize = 1024;
// Scripts run from scripts (item 38, on-show scripts, buttons pressed by scripts) stop here.
constexpr int kTlvMaxScriptDepth = 16;
// Item 38: first size of the inflation buffer, and the most a stream may inflate to.
constexpr long kTlvZipInitialSize = 1536000;
constexpr long kTlvZipMaxSize = 16L * 1024 * 1024;

// The reply a script assembles; items 2, 3, 10, 32 and 34 append, 10 and 11 clear.
extern unsigned char sendCmdData[kSendCmdDataSize];
extern uint16_t cmdLen;

// Closes the wait box, then runs the script. Always 0. The entry point for every caller.
int start_svrctrl(const char* data, long len);
// Runs the items in order. Null or 0 does nothing. The bytes must stay valid meanwhile.
void handleSvrCtrlMsg(const char* data, long len);
// Executes one item; returns its size (6 + length), or -1 when its header is malformed.
long handleSvrCtrlItem(const char* data, long len);
// Zeroes the send buffer and installs the boxes the connection code shows.
void init_svrctrl();
// Removes every counted client popup (newest first) and every server window 1000..1300.
void closeAllTlv();
// Id != 0: the running scene's child with that tag if it is a node-tree window.
// Id 0: the newest client popup that is a node-tree window. Null when none.
Tlv_layer* findTlvLayerById(int winId);

// The current nesting depth of running scripts (0 when none runs).
int Tlv_scriptDepth();

// Inflates one zlib or gzip stream whole (item 38, the status display tree of 0x1059); false,
// with out empty, when it is corrupt, truncated, or would grow past maxOut bytes.
bool Tlv_inflate(const char* in, long inLen, std::unique_ptr<unsigned char[]>& out, long& outLen,
                 long maxOut = kTlvZipMaxSize);
