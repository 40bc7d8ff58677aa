/*
 * Builds and sends outgoing messages and holds the switch that decides whether received hall words
 * are accepted. The variadic senders lead to sendFields, which has readFields collect and measure
 * the values, gets a buffer from msgPrepare, packs the fields one at a time and hands the frame to
 * msgSendPacket. A body pointer always stands 4 bytes into its allocation, behind the length
 * prefix. The init and deinit functions at the end do the same for the friend, quick-start and
 * message-queue modules together.
 */
#include "Net/velmora_protocal.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraRole.h"
#include "Net/NetManager.h"
#include "Net/VelmoraFrame.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_login.h"
#include "Net/velmora_msgqueue.h"
#include "Util/Utf8.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/Log.h"

// sendFields writes this value as the 16 bits after the message code, so its hall word is 0.
unsigned short zqGetHallStat() { return 0; }
namespace {
bool hallStatRefused = false;
} // namespace

// The word itself is not examined: the flag alone decides, and by default each word is accepted.
int zqCheckHallStat(unsigned short) { return hallStatRefused ? 0 : 1; }

// The flag can become true only through here, so registering the reset hook on the first call is
// early enough for a reset to restore false.
void zqSetHallStatRefused(bool refused) {
    static const bool hooked = (eng::Director::addResetHook([] { hallStatRefused = false; }), true);
    (void)hooked;
    hallStatRefused = refused;
}

// Takes two bytes, big-endian, and on success leaves the reader at the first field after them. It
// must therefore run before the other fields are read.
bool velmora_readHallWord(VelmoraReader& in, const char* what) {
    uint16_t word = 0;
    if (!in.read<">H">(&word)) {
        eng::log("%s: no hall word", what);
        return false;
    }
    if (!zqCheckHallStat(word)) {
        eng::log("%s: hall word %u refused", what, static_cast<unsigned>(word));
        return in.fail();
    }
    return true;
}
void zqHallStatSetFlag(int) {}
void zqChangeHallStat() {}

// Writes len into the first 4 bytes and returns the address after them: for len 12 the allocation
// is 16 bytes. The result cannot be freed directly; pass it to msgSendPacket or free body - 4.
char* msgPrepare(int, int, int len) {
    // The upper bound keeps len + 4 from overflowing int.
    if (len < 0 || len > INT_MAX - 4) return nullptr;
    auto* frame = static_cast<char*>(VELMORA_MALLOC(len + 4));
    if (!frame) return nullptr;
    VELMORA_PACK(frame, 4, ">i", len);
    return frame + 4;
}

// Takes over a body from msgPrepare and frees its frame. The length is read back from the prefix,
// so the prefix must be intact.
void msgSendPacket(int, char* body, int, int) {
    if (!body) return;
    char* frame = body - 4;
    auto n = static_cast<int32_t>(getInteger(frame, 4));
    // Never the body: account requests carry the password.
    eng::log("send data... code:0x%04X len:%d", n >= 2 ? getInteger(body, 2) : 0u, static_cast<int>(n));
    // The prefix counts only the body, so 4 is added for the prefix itself. The frame is freed
    // right afterwards, so g_send must be done with it on return.
    NetManager::g_send(frame, n + 4);
    VELMORA_FREE(frame);
}

namespace {
constexpr int kMaxFields = 64;

// One integer, or a length together with the run it measures, so ">ihp" makes two fields. The
// run's bytes are borrowed from the caller and must stay valid until they are packed.
struct Field {
    char letter;
    bool run;
    int value;  // the integer, or the run's length
    const char* bytes;
};

// A result of 0 marks a letter that cannot start a field; this includes a 'p' with no length
// letter before it.
int integerSize(char letter) {
    switch (letter) {
    case 'b': case 'B': return 1;
    case 'h': case 'H': return 2;
    case 'i': case 'I': return 4;
    default: return 0;
    }
}

// The largest length that a length field of this letter can carry.
int lengthFieldMax(char letter) {
    switch (letter) {
    case 'b': return INT8_MAX;
    case 'B': return UINT8_MAX;
    case 'h': return INT16_MAX;
    case 'H': return UINT16_MAX;
    // Reached for 'i' and 'I': the length is held in an int, so it cannot exceed this anyway.
    default: return INT_MAX;
    }
}

// Reads the values that fmt describes, each by its real type, and sizes the fields.
bool readFields(unsigned short code, const char* fmt, va_list ap, Field* out, int& count, int64_t& size) {
    count = 0;
    size = 0;
    const char* p = fmt ? fmt : "";
    // Either order mark is accepted and skipped; sendFields packs with '>' in both cases.
    if (*p == '>' || *p == '<') ++p;
    for (; *p; ++p) {
        int width = integerSize(*p);
        // An unknown letter ends the whole send, since the type of its argument, and so the
        // position of later ones, is unknown. The count check keeps the array of 64 from
        // overflowing.
        if (width == 0 || count == kMaxFields) {
            eng::log("send 0x%04X: format \"%s\" not sendable", code, fmt);
            return false;
        }
        Field& f = out[count++];
        f.letter = *p;
        f.run = p[1] == 'p' || p[1] == 'P';
        f.bytes = nullptr;
        // Arguments narrower than int are promoted when passed through "...", so int is the right
        // type to read even for 'b' and 'h'.
        f.value = va_arg(ap, int);
        size += width;
        if (!f.run) continue;
        ++p;
        f.bytes = va_arg(ap, const char*);
        // A null pointer is allowed with length 0, which sends just the length field.
        if (f.value < 0 || (f.value > 0 && !f.bytes)) {
            eng::log("send 0x%04X: byte run of length %d without its bytes", code, f.value);
            return false;
        }
        int fits = utf8PrefixLength(f.bytes, f.value, lengthFieldMax(f.letter));
        if (fits != f.value) eng::log("send 0x%04X: text of %d bytes cut to %d", code, f.value, fits);
        // The shortened length must replace the old one before packing, so that the length field
        // matches the bytes sent. A 40000-byte text behind 'h' is cut to at most 32767.
        f.value = fits;
        size += fits;
    }
    return true;
}

int sendFields(unsigned short code, bool hallWord, const char* fmt, int bodyLen, va_list ap) {
    Field fields[kMaxFields];
    int count = 0;
    int64_t size = 0;
    if (!readFields(code, fmt, ap, fields, count, size)) return -1;
    // Two bytes for the code and two more for the hall word. send_hallState_ii has 8 bytes of
    // fields, so n is 12 and the whole frame 16.
    int64_t n = (hallWord ? 4 : 2) + size;
    if (n > INT_MAX - 4) return -1;
    // The caller's length is only compared and logged; the measured size decides. A shortened text
    // can therefore also cause this line.
    if (bodyLen != size) eng::log("send 0x%04X: body length %d, fields %d", code, bodyLen, static_cast<int>(size));
    char* body = msgPrepare(1, 0, static_cast<int>(n));
    if (!body) return -1;
    int cap = static_cast<int>(n);
    int pos;
    if (hallWord) {
        zqHallStatSetFlag(1);
        zqChangeHallStat();
        pos = VELMORA_PACK(body, cap, ">HH", code, zqGetHallStat());
    } else {
        pos = VELMORA_PACK(body, cap, ">H", code);
    }
    for (int i = 0; i < count && pos >= 0; ++i) {
        const Field& f = fields[i];
        // Builds a format for a single field, such as ">i" or ">hp"; for a plain integer the early
        // zero ends the string after the letter.
        char one[4] = {'>', f.letter, f.run ? 'p' : '\0', '\0'};
        int w = f.run ? packBounded(body + pos, cap - pos, one, f.value, f.bytes)
                      : packBounded(body + pos, cap - pos, one, f.value);
        pos = w < 0 ? -1 : pos + w;
    }
    // One test covers a failed pack, where pos is -1, and a frame not filled exactly, so no
    // unwritten bytes are sent.
    if (pos != cap) {
        eng::log("send 0x%04X: frame not built", code);
        VELMORA_FREE(body - 4);
        return -1;
    }
    msgSendPacket(1, body, 0, 0);
    return 0;
}
} // namespace

// The compiler does not check the arguments against fmt: each integer must be passed as an
// int-sized value, and a run as its length followed directly by its pointer.
int send_pack(unsigned short code, const char* fmt, int bodyLen, ...) {
    va_list ap;
    va_start(ap, bodyLen);
    int r = sendFields(code, false, fmt, bodyLen, ap);
    va_end(ap);
    return r;
}

int send_hallState_pack(unsigned short code, const char* fmt, int bodyLen, ...) {
    va_list ap;
    va_start(ap, bodyLen);
    int r = sendFields(code, true, fmt, bodyLen, ap);
    va_end(ap);
    return r;
}

// The body length in these helpers counts the fields alone, 4 bytes per integer, without the code
// or the hall word.
int send_hallState_i(unsigned short code, int a) { return send_hallState_pack(code, ">i", 4, a); }
int send_hallState_ii(unsigned short code, int a, int b) { return send_hallState_pack(code, ">ii", 8, a, b); }
int send_hallState_iii(unsigned short code, int a, int b, int c) {
    return send_hallState_pack(code, ">iii", 12, a, b, c);
}
int send_hallState_iiii(unsigned short code, int a, int b, int c, int d) {
    return send_hallState_pack(code, ">iiii", 16, a, b, c, d);
}
int send_hallState_empty(unsigned short code) { return send_hallState_pack(code, ">", 0); }

// The bytes are added without a length field, which a format here cannot express, since a run
// there needs a length letter. Empty data is allowed, even with a null pointer.
int velmora_sendTlv(unsigned short code, const char* data, int len) {
    if (len < 0 || (len > 0 && !data)) return -1;
    VelmoraFrame frame(code, true, len);
    frame.putBytes(data, len);
    return frame.send();
}

int velmora_send_22_1(const char* text) { return velmora::table::send_22_1.send(text); }

// Returns -1 while there is no main role, so callers must not take the result for a map id
// unchecked.
int getCurMapId() {
    VelmoraRole* me = GlobalData::getMainRole();
    return me ? me->mapId : -1;
}

// velmora_msgqueue_init drops its lists without freeing them, so velmora_protocal_deinit has to
// run before this is called again.
void velmora_protocal_init() {
    velmora_friend_init();
    velmora_quickstart_init();
    velmora_msgqueue_init();
}

void velmora_protocal_deinit() {
    velmora_friend_deinit();
    velmora_quickstart_deinit();
    velmora_msgqueue_deinit();
}
