#include "Net/velmora_msgParse.h"

#include <cstdint>

#include "Net/NetNotice.h"
#include "Net/velmora_account.h"
#include "Net/velmora_chat.h"
#include "Net/velmora_friend.h"
#include "Net/velmora_gang.h"
#include "Net/velmora_item.h"
#include "Net/velmora_login.h"
#include "Net/velmora_map.h"
#include "Net/velmora_msgqueue.h"
#include "Net/velmora_npc.h"
#include "Net/velmora_roleinfo.h"
#include "Net/velmora_shop.h"
#include "Net/velmora_update.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_closeWin.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

uint32_t velmora_mySmallMoney = 0;

namespace {
int bodyLength(long len) { return len > INT32_MAX ? INT32_MAX : static_cast<int>(len); }

// 0x0001 and 0x0002: u16 (not used), s32 L, then the script of L bytes.
void runServerScript(unsigned short code, const char* body, long len) {
    int16_t word = 0;
    int32_t scriptLen = -1;
    int n = code == 0x0001
                ? (VELMORA_UNPACK(body, bodyLength(len), ">h", &word) == 2
                       ? VELMORA_UNPACK(body + 2, bodyLength(len) - 2, ">i", &scriptLen) + 2
                       : -1)
                : VELMORA_UNPACK(body, bodyLength(len), ">hi", &word, &scriptLen);
    if (n != 6 || scriptLen < 0 || scriptLen > len - 6) {
        eng::log("server script 0x%04X dropped: length %d in a body of %ld bytes", code, scriptLen, len);
        return;
    }
    start_svrctrl(body + 6, scriptLen);
}

// 0x1510: closes server window 1013.
void closeWindow1013() {
    Tlv_closeWin close;
    close.setWinId(1013);
    char* script = close.getTlvData();
    if (script) start_svrctrl(script, close.getTlvDatalen());
    VELMORA_FREE(script);
}
} // namespace

int velmora_msgParse(unsigned short code, const char* body, long len) {
    if (!body || len < 0) len = 0;
    switch (code) {
    case 0x0001:
    case 0x0002: runServerScript(code, body, len); break;
    case 0x0003: NetNotice::showServerRestart(); break;

    case 0x0008: Tlv_waitMsgbox::closeWaitMsgBox(); update_receive_1(body, len); break;
    case 0x0507: Tlv_waitMsgbox::closeWaitMsgBox(); account_receive_1(body, len); break;
    case 0x0602: Tlv_waitMsgbox::closeWaitMsgBox(); velmora_receive_serverlist(body, len); break;

    case 0x1002: case 0x1006: case 0x1014: case 0x1016: case 0x102A: case 0x105A:
        velmora_msgParse_login(code, body, len);
        break;
    case 0x100A: velmora_receive_1_6(body, len); break;
    case 0x100C: velmora_receive_1_7(body, len); break;
    case 0x1058: velmora_receive_1_40(body, len); break;
    case 0x1059: velmora_receive_1_41(body, len); break;

    case 0x1102: case 0x1104: case 0x110C:
    case 0x1202: case 0x1206: case 0x120A: case 0x1216: case 0x1218: case 0x121A:
        velmora_msgParse_map(code, body, len);
        break;
    case 0x1208: {
        int8_t ignored = 0;
        VELMORA_UNPACK(body, bodyLength(len), ">b", &ignored);
        break;
    }

    case 0x131C: velmora_receive_4_14(body, len); break;
    case 0x1504: velmora_receive_6_2(body, len); break;
    case 0x151A: velmora_receive_6_13(body, len); break;
    case 0x1510: closeWindow1013(); break;

    case 0x143E: {
        uint32_t money = 0;
        if (VELMORA_UNPACK(body, bodyLength(len), ">I", &money) == 4) velmora_mySmallMoney = money;
        break;
    }

    case 0x1902: velmora_receive_10_1(body, len); break;
    case 0x1904: velmora_receive_10_2(body, len); break;
    case 0x1916: velmora_receive_10_11(body, len); break;
    case 0x1918: velmora_receive_10_12(body, len); break;
    case 0x191A: velmora_receive_10_13(body, len); break;
    case 0x1920: velmora_receive_10_16(body, len); break;
    case 0x1908: velmora_receive_10_4(body, len); break;
    case 0x1928: velmora_receive_10_20(body, len); break;
    case 0x191C: case 0x191E: break;

    case 0x1A04: velmora_receive_11_2(body, len); break;

    case 0x1C06: velmora_receive_13_3(body, len); break;
    case 0x1C08: velmora_receive_13_4(body, len); break;
    case 0x1C0A: velmora_receive_13_5(body, len); break;
    case 0x1C45: velmora_receive_13_35(body, len); break;

    case 0x1E04: velmora_receive_15_2(body, len); break;
    case 0x1E18: velmora_receive_15_12(body, len); break;

    default: break;  // not routed: the body is not read
    }
    return 0;
}
