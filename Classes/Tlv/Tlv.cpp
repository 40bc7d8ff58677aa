/*
 * Runs server control scripts, which are sequences of items made of a u16 tag, an i32 length and
 * that many value bytes. handleSvrCtrlMsg walks a script, handleSvrCtrlItem checks one item's
 * bounds, and dispatch hands its value to a handler here or to a window hook. Some items gather
 * bytes in sendCmdData, which a later send item appends to, sends and clears, so the order of
 * items in a script matters. A zip item inflates to another script and re-enters handleSvrCtrlMsg,
 * with g_depth and g_zipBudget limiting the nesting and the total output. Scene lookups find
 * popups and server windows by node tag.
 */
#include "Tlv/Tlv.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/CommonModalLayer.h"
#include "Net/velmora_protocal.h"
#include "Tlv/Tlv_exitGame.h"
#include "Tlv/Tlv_msgbox.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Tlv/TlvWindowHooks.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "gui/RichText.h"
#include "eng/Log.h"
#include "eng/Ref.h"
#include "eng/Scene.h"

unsigned char sendCmdData[kSendCmdDataSize];
// Bytes of sendCmdData in use; the next item is appended at this offset.
uint16_t cmdLen = 0;

namespace {

// How many handleSvrCtrlMsg calls are active. At 0 the next call is a top-level script and refills
// g_zipBudget.
int g_depth = 0;
// What the item-38 streams of one top-level script may inflate to, all nested and
// sequential streams together: the cap bounds the work a script can cause, not only
// the size of one stream.
long g_zipBudget = kTlvZipMaxSize;

// Client popup ids run from -10001 downwards; the top (newest) id is the smallest.
constexpr int kNoPopupId = -10000;
// How far the search of the newest node-tree popup looks below the top id.
constexpr int kPopupSearchSteps = 1000;
constexpr const char* kDealLoop = "SVRCTRL_TAG_CLOSE_WINDOW run into deal loop!";

eng::Scene* runningScene() { return eng::Director::getInstance()->getRunningScene(); }

bool isCountedPopup(const eng::Node* n) { return CommonModalLayer::isCommonWinId(n->getTag()); }

// The counted client popups on stage, newest first, optionally filtered.
template <class Pred>
std::vector<eng::Node*> popupsNewestFirst(eng::Scene* scene, Pred keep) {
    std::vector<eng::Node*> out;
    for (eng::Node* c : scene->getChildren())
        if (isCountedPopup(c) && keep(c)) out.push_back(c);
    // Ids run downwards, so ascending tags put the newest first: -10003 comes before -10001.
    std::stable_sort(out.begin(), out.end(),
                     [](const eng::Node* a, const eng::Node* b) { return a->getTag() < b->getTag(); });
    return out;
}

// Appends all n bytes or none. The test compares n with the space left rather than adding it to
// cmdLen, so a huge n cannot overflow the sum.
bool appendSend(const void* bytes, int n) {
    if (n < 0 || n > kSendCmdDataSize - cmdLen) {
        eng::log("tlv send buffer full: %d + %d bytes exceed %d, item dropped", cmdLen, n, kSendCmdDataSize);
        return false;
    }
    if (n > 0) std::memcpy(sendCmdData + cmdLen, bytes, static_cast<size_t>(n));
    cmdLen = static_cast<uint16_t>(cmdLen + n);
    return true;
}

// A text as u16 byte count and bytes; the whole of it or nothing.
bool appendSendText(const char* text, int n) {
    // The count and the text are checked as one block, so neither append below can fail and leave
    // a count without its text. Testing n against 0xFFFF first also keeps 2 + n from overflowing.
    if (n < 0 || n > 0xFFFF || 2 + n > kSendCmdDataSize - cmdLen) {
        eng::log("tlv send buffer full: %d + %d bytes exceed %d, item dropped", cmdLen, 2 + n, kSendCmdDataSize);
        return false;
    }
    // The count goes out high byte first: 300 becomes 0x01 0x2C.
    unsigned char head[2] = {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    appendSend(head, 2);
    appendSend(text, n);
    return true;
}

void clearSend() {
    std::memset(sendCmdData, 0, sizeof sendCmdData);
    cmdLen = 0;
}

void rejected(int tag, const char* why) { eng::log("tlv tag:%d rejected: %s", tag, why); }

// Takes the top id from CommonModalLayer and looks for its node in the running scene. An id
// without a node is deleted there and the next top id is tried, until a node turns up, the ids are
// used up or the step limit ends the search.
void closeTopPopup() {
    eng::Scene* scene = runningScene();
    if (!scene) return;
    int id = CommonModalLayer::getTopCommonWinId();
    eng::Node* child = scene->getChildByTag(id);
    int attempts = 0;
    while (!child) {
        if (++attempts > kPopupSearchSteps) {
            eng::log("%s", kDealLoop);
            return;
        }
        if (id == kNoPopupId) return;
        CommonModalLayer::deleteTopCommonWinId(id);  // a popup that is already gone
        id = CommonModalLayer::getTopCommonWinId();
        child = scene->getChildByTag(id);
    }
    child->removeFromParentAndCleanup(true);
}

// Id 0 stands for the newest popup. Any other id is looked up as a node tag, and one that is not
// on stage is ignored.
void closeWindow(const char* v, int len) {
    int winId = 0;
    if (VELMORA_UNPACK(v, len, ">i", &winId) < 0) return rejected(SVRCTRL_TAG_CLOSE_WINDOW, "short value");
    eng::log("winId=%d", winId);
    if (winId == 0) return closeTopPopup();
    eng::Scene* scene = runningScene();
    if (!scene) return;
    if (eng::Node* child = scene->getChildByTag(winId)) child->removeFromParentAndCleanup(true);
}

void addEditBoxText() {
    eng::Scene* scene = runningScene();
    if (!scene) return;
    const TlvWindowHooks& hooks = Tlv_windowHooks();
    const char* text = nullptr;
    int n = 0;
    // Here the hook serves as a filter that keeps the popups it accepts as edit boxes; its text
    // results are thrown away and fetched again below for the newest one.
    auto inputs = popupsNewestFirst(scene, [&](eng::Node* c) {
        const char* t = nullptr;
        int tn = 0;
        return hooks.editBoxText(c, &t, &tn);
    });
    if (inputs.empty()) return;
    hooks.editBoxText(inputs.front(), &text, &n);
    // A null text is still appended as an empty one, which takes two zero count bytes.
    appendSendText(text, text ? n : 0);
}

void sendData(const char* v, int len) {
    uint16_t code = 0;
    int16_t n = 0;
    if (VELMORA_UNPACK(v, len, ">Hh", &code, &n) < 0) return rejected(SVRCTRL_TAG_SEND_DATA, "short value");
    // The code and the count take 4 bytes, so a value of 10 bytes can carry at most 6 of data.
    if (n < 0 || n > len - 4) return rejected(SVRCTRL_TAG_SEND_DATA, "byte count past the value");
    // The item's own bytes go after whatever earlier items gathered, and the whole buffer is sent.
    // If they do not fit, nothing is sent and the gathered bytes stay.
    if (!appendSend(v + 4, n)) return;
    eng::log("tlv send data,len:%d", cmdLen);
    velmora_sendTlv(code, reinterpret_cast<const char*>(sendCmdData), cmdLen);
    clearSend();
}

void runZip(const char* v, int len) {
    std::unique_ptr<unsigned char[]> script;
    long n = 0;
    if (!Tlv_inflate(v, len, script, n, g_zipBudget)) {
        eng::log("tlv zip: inflation failed (%d bytes in, %ld bytes of budget left), item dropped", len,
                 g_zipBudget);
        return;
    }
    // Charged before the script runs, so streams nested in it see the reduced budget: out of 1000,
    // a stream of 600 leaves 400 for those inside it and after it.
    g_zipBudget -= n;
    // script stays alive in this frame while the nested run reads from it.
    if (n > 0) handleSvrCtrlMsg(reinterpret_cast<const char*>(script.get()), n);
}

void showGuide(const char* v, int len) {
    int32_t nodeId = 0;
    int16_t n = 0;
    if (VELMORA_UNPACK(v, len, ">ih", &nodeId, &n) < 0) return rejected(SVRCTRL_TAG_GUIDE, "short value");
    if (n < 0 || n > len - 6) return rejected(SVRCTRL_TAG_GUIDE, "byte count past the value");
    char* text = static_cast<char*>(VELMORA_MALLOC(n + 2));
    if (!text) return;
    if (n > 0) std::memcpy(text, v + 6, static_cast<size_t>(n));
    Tlv_windowHooks().showGuide(nodeId, text, n);
}

// Items that name a node-tree window and a node in it (32, 33, 34).
struct NodeRef {
    Tlv_layer* layer = nullptr;
    int winId = 0, nodeId = 0;
};
// False covers both a short value and a window that is not open; only the short value is logged as
// a rejection. r.layer is non-null whenever true is returned.
bool readNodeRef(int tag, const char* v, int len, NodeRef& r, const char* logFmt) {
    if (VELMORA_UNPACK(v, len, ">ii", &r.winId, &r.nodeId) < 0) {
        rejected(tag, "short value");
        return false;
    }
    eng::log(logFmt, static_cast<long>(r.winId), static_cast<long>(r.nodeId));
    r.layer = findTlvLayerById(r.winId);
    return r.layer != nullptr;
}

void sendTextById(const char* v, int len) {
    NodeRef r;
    if (!readNodeRef(SVRCTRL_TAG_SENDTEXT_BYID, v, len, r, "winId=%ld, nodeId=%ld")) return;
    const char* text = nullptr;
    int n = 0;
    if (!Tlv_windowHooks().nodeEditText(r.layer, r.nodeId, &text, &n)) return;
    // An edit node without text still appends a zero count, whereas a node the hook refuses
    // appends nothing at all.
    if (!text || n <= 0) {
        eng::log("inputen=0");
        n = 0;
    }
    appendSendText(text, n);
}

void addListItem(const char* v, int len) {
    NodeRef r;
    if (!readNodeRef(SVRCTRL_TAG_ADD_LISTITEM, v, len, r, "winId=%ld, nodeId=%ld")) return;
    // Both ids were unpacked, so the value has at least 8 bytes and the remaining length cannot be
    // negative.
    Tlv_windowHooks().addListItem(r.layer, r.nodeId, v + 8, len - 8);
}

void sendUserDataById(const char* v, int len) {
    NodeRef r;
    if (!readNodeRef(SVRCTRL_TAG_SENDUSERDATA_BYID, v, len, r,
                     "SVRCTRL_TAG_SENDUSERDATA_BYID: winId=%ld, nodeId=%ld"))
        return;
    const char* data = nullptr;
    int n = 0;
    if (!Tlv_windowHooks().nodeUserData(r.layer, r.nodeId, &data, &n) || !data || n <= 0) return;
    // User data goes out raw, without the byte count that texts get.
    appendSend(data, n);
}

// Items 25 and 35: the status display's tree or a node-tree window, then node items.
void updateById(int tag, const char* v, int len) {
    int winId = 0;
    if (VELMORA_UNPACK(v, len, ">i", &winId) < 0) return rejected(tag, "short value");
    eng::log("winId=%ld", static_cast<long>(winId));
    Tlv_layer* layer = nullptr;
    // The status root has no Tlv_layer, so its hook is called with a null layer and must go by
    // winId.
    if (winId != kTlvStatusRootId) {
        layer = findTlvLayerById(winId);
        if (!layer) return;
    }
    const TlvWindowHooks& h = Tlv_windowHooks();
    (tag == SVRCTRL_TAG_UPDATE_DATA ? h.updateData : h.updateAttr)(winId, layer, v + 4, len - 4);
}

// Items 36 and 37: a node-tree window, then the rest for the window.
void editItems(int tag, const char* v, int len) {
    int winId = 0;
    if (VELMORA_UNPACK(v, len, ">i", &winId) < 0) return rejected(tag, "short value");
    Tlv_layer* layer = findTlvLayerById(winId);
    if (!layer) return;
    const TlvWindowHooks& h = Tlv_windowHooks();
    (tag == SVRCTRL_TAG_DELETE_ITEM ? h.deleteItem : h.addItem)(layer, v + 4, len - 4);
}

// By the time a value arrives here its len bytes are known to lie inside the script; what the
// value itself contains is checked by each case or its handler.
void dispatch(int tag, const char* v, int len) {
    const TlvWindowHooks& h = Tlv_windowHooks();
    switch (tag) {
    case SVRCTRL_TAG_CLOSE_WINDOW: return closeWindow(v, len);
    case SVRCTRL_TAG_ADD_DATA: {
        uint16_t n = 0;
        if (VELMORA_UNPACK(v, len, ">H", &n) < 0) return rejected(tag, "short value");
        if (n > len - 2) return rejected(tag, "byte count past the value");
        appendSend(v + 2, n);
        return;
    }
    case SVRCTRL_TAG_ADD_EDITBOX: return addEditBoxText();
    case SVRCTRL_TAG_MSGBOX: return Tlv_msgbox::show(v, len);
    case SVRCTRL_TAG_LIST: {
        if (len < 1) return rejected(tag, "short value");
        // Read as unsigned so that a byte of 200 gives 200 and not -56 where char is signed.
        int type = static_cast<unsigned char>(v[0]);
        eng::log("list type:%d", type);
        if (type == 1) h.showText(v + 1, len - 1);
        else if (type == 2) h.showList(v + 1, len - 1);
        return;
    }
    case SVRCTRL_TAG_EDITBOX: return h.showEditBox(v, len);
    case SVRCTRL_TAG_SEND_DATA: return sendData(v, len);
    case SVRCTRL_TAG_CLEAR_DATA: return clearSend();
    case SVRCTRL_TAG_EXIT_GAME: return Tlv_exitGame::exit();
    case SVRCTRL_TAG_WAIT_MSGBOX:
        if (len < 1) return rejected(tag, "short value");
        return Tlv_waitMsgbox::show(static_cast<unsigned char>(v[0]));
    case SVRCTRL_TAG_MENU: return h.showMenu(v, len);
    case SVRCTRL_TAG_CALL_FUNCODE: {
        int code = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
        if (VELMORA_UNPACK(v, len, ">iiiiii", &code, &a, &b, &c, &d, &e) < 0) return rejected(tag, "short value");
        return h.runLocalFunc(code, a, b, c, d, e);
    }
    case SVRCTRL_TAG_MSGBOX_BMP: return h.showMsgboxBmp(v, len);
    case SVRCTRL_TAG_LAYER: return h.showLayer(v, len);
    case SVRCTRL_TAG_UPDATE_DATA:
    case SVRCTRL_TAG_UPDATE_ATTR: return updateById(tag, v, len);
    case SVRCTRL_TAG_SENDTEXT_BYID: return sendTextById(v, len);
    case SVRCTRL_TAG_ADD_LISTITEM: return addListItem(v, len);
    case SVRCTRL_TAG_SENDUSERDATA_BYID: return sendUserDataById(v, len);
    case SVRCTRL_TAG_DELETE_ITEM:
    case SVRCTRL_TAG_ADD_ITEM: return editItems(tag, v, len);
    case SVRCTRL_TAG_ZIP: return runZip(v, len);
    case SVRCTRL_TAG_NPCLIST: return h.showNpclist(v, len);
    case SVRCTRL_TAG_GUIDE: return showGuide(v, len);
    default: return;  // a tag without meaning is consumed
    }
}

} // namespace

int start_svrctrl(const char* data, long len) {
    eng::log("start_svrctrl: %ld bytes", data ? len : 0L);
    // Done before the script runs, so a wait box that the script itself opens stays up.
    Tlv_waitMsgbox::closeWaitMsgBox();
    handleSvrCtrlMsg(data, len);
    return 0;
}

// Runs items until the script ends or one is malformed. Items before a malformed one have already
// taken effect and are not undone. Each accepted item uses at least its header, so the loop always
// advances.
void handleSvrCtrlMsg(const char* data, long len) {
    if (!data || len <= 0) return;
    if (g_depth >= kTlvMaxScriptDepth) {
        eng::log("tlv script nested deeper than %d, dropped", kTlvMaxScriptDepth);
        return;
    }
    // Only a top-level script refills the budget; refilling it for nested ones would let each zip
    // item start over with the full amount.
    if (g_depth == 0) g_zipBudget = kTlvZipMaxSize;
    ++g_depth;
    long pos = 0;
    while (pos < len) {
        long used = handleSvrCtrlItem(data + pos, len - pos);
        if (used < 0) break;
        pos += used;
    }
    --g_depth;
}

// Returns the bytes used, header included, so a value of 10 bytes gives 16, or -1 when the rest of
// the script cannot be trusted to start at an item.
long handleSvrCtrlItem(const char* data, long len) {
    uint16_t tag = 0;
    int32_t n = 0;
    // The unpacker takes an int length. Capping it is harmless, since the header needs 6 bytes and
    // the bounds check below uses the full len.
    int avail = static_cast<int>(std::min<long>(len, 0x7FFFFFFF));
    if (!data || VELMORA_UNPACK(data, avail, ">Hi", &tag, &n) < 0) {
        eng::log("tlv item malformed: %ld bytes left, header needs 6", len);
        return -1;
    }
    // Every item with a whole header logs its tag and full size first, even one whose
    // length then turns out to run past the script.
    eng::log("tlv tag:%d, len:%ld", tag, static_cast<long>(n) + kTlvItemHeaderSize);
    // Comparing with len minus the header avoids adding to n, which comes from the script and may
    // be close to the int limit.
    if (n < 0 || n > len - kTlvItemHeaderSize) {
        eng::log("tlv item malformed: tag %d claims %d value bytes, %ld left", tag, n, len - kTlvItemHeaderSize);
        return -1;
    }
    dispatch(tag, data + kTlvItemHeaderSize, n);
    return kTlvItemHeaderSize + static_cast<long>(n);
}

void init_svrctrl() {
    clearSend();
    Tlv_msgbox::installNetNotices();
    // Scripts started from rich text enter through start_svrctrl, so they close the wait box too.
    RichText::setScriptRunner([](const char* script, long n) { start_svrctrl(script, n); });
}

// Collects popups, newest first, then server windows by ascending id, before removing any of them,
// because removal changes the child list being walked. The RefPtr entries keep each node valid for
// the later getParent check even if another node's exit has already removed it.
void closeAllTlv() {
    eng::Scene* scene = runningScene();
    if (!scene) return;
    std::vector<eng::RefPtr<eng::Node>> doomed;
    for (eng::Node* c : popupsNewestFirst(scene, [](eng::Node*) { return true; })) doomed.emplace_back(c);
    std::vector<eng::Node*> windows;
    for (eng::Node* c : scene->getChildren())
        if (c->getTag() >= kTlvServerWinIdFirst && c->getTag() <= kTlvServerWinIdLast) windows.push_back(c);
    std::stable_sort(windows.begin(), windows.end(),
                     [](const eng::Node* a, const eng::Node* b) { return a->getTag() < b->getTag(); });
    for (eng::Node* c : windows) doomed.emplace_back(c);
    // A popup's exit handling may take others with it; each is removed once, if still there.
    for (auto& n : doomed)
        if (n->getParent() == scene) n->removeFromParentAndCleanup(true);
}

// A non-zero id must match a node on stage that the hook accepts as a Tlv_layer. Id 0 picks the
// newest such popup, looking only at tags less than kPopupSearchSteps above the top id: with a top
// of -12000, a popup at -11000 is already too old.
Tlv_layer* findTlvLayerById(int winId) {
    eng::Scene* scene = runningScene();
    if (!scene) return nullptr;
    const TlvWindowHooks& h = Tlv_windowHooks();
    if (winId != 0) {
        eng::Node* child = scene->getChildByTag(winId);
        return child ? h.asTlvLayer(child) : nullptr;
    }
    int top = CommonModalLayer::getTopCommonWinId();
    auto layers = popupsNewestFirst(scene, [&](eng::Node* c) {
        return c->getTag() < top + kPopupSearchSteps && h.asTlvLayer(c) != nullptr;
    });
    if (!layers.empty()) return h.asTlvLayer(layers.front());
    // Logged only when the search window may have left older popups out, which starts at a top of
    // -11000: -10000 + 11000 = 1000.
    if (kNoPopupId - top >= kPopupSearchSteps) eng::log("%s", kDealLoop);
    return nullptr;
}

int Tlv_scriptDepth() { return g_depth; }

// Inflates a complete stream into a buffer that doubles as needed, up to the smaller of maxOut and
// kTlvZipMaxSize. On failure out is empty and outLen is 0, so a caller never sees partial output.
bool Tlv_inflate(const char* in, long inLen, std::unique_ptr<unsigned char[]>& out, long& outLen, long maxOut) {
    out.reset();
    outLen = 0;
    maxOut = std::min(maxOut, kTlvZipMaxSize);
    if (!in || inLen <= 0 || static_cast<unsigned long>(inLen) > UINT_MAX || maxOut <= 0) return false;
    z_stream zs{};
    // 15 is the largest window, and adding 32 makes zlib detect a zlib or gzip header by itself.
    if (inflateInit2(&zs, 15 + 32) != Z_OK) return false;
    long cap = std::min(kTlvZipInitialSize, maxOut);
    out = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(cap));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    zs.avail_in = static_cast<uInt>(inLen);
    long used = 0;
    bool ok = false;
    for (;;) {
        // Set again on every pass, because growing replaces the buffer. With 100 bytes of capacity
        // and 30 left unfilled, used becomes 70 and writing resumes there.
        zs.next_out = out.get() + used;
        zs.avail_out = static_cast<uInt>(cap - used);
        int rc = inflate(&zs, Z_NO_FLUSH);
        used = cap - static_cast<long>(zs.avail_out);
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Z_BUF_ERROR only says that no progress was possible; the checks below tell a full output
        // buffer from input that has run out.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;  // corrupt data or no memory
        if (zs.avail_out == 0) {
            if (cap >= maxOut) break;  // more output than the caller allows
            long grown = std::min(cap * 2, maxOut);
            auto bigger = std::make_unique_for_overwrite<unsigned char[]>(static_cast<size_t>(grown));
            // Only the used bytes are copied; the rest of the old buffer was never written.
            std::memcpy(bigger.get(), out.get(), static_cast<size_t>(used));
            out = std::move(bigger);
            cap = grown;
            continue;
        }
        if (zs.avail_in == 0) break;  // the stream ends before its end mark
    }
    // Reached by every exit from the loop, so zlib's state is released on failure as well.
    inflateEnd(&zs);
    outLen = ok ? used : 0;
    if (!ok) out.reset();
    return ok;
}
