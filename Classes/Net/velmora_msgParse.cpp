/*
 * Routes each server message by its code: small ones are unpacked and applied here, the others go
 * to the decoder or router of their family. Server scripts and the closing of a window both end in
 * start_svrctrl. A chat line is decoded, matched to a role or NPC on the map and then used twice,
 * as the speaker's bubble and as a joined copy for the chat log, with each buffer getting one
 * owner. The result is 0 for every code, so it does not tell whether a message was accepted.
 */
#include "Net/velmora_msgParse.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "Common/GlobalData.h"
#include "Model/VelmoraNpcRole.h"
#include "Model/VelmoraRole.h"
#include "Model/VelmoraWorld.h"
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
#include "Scene/GameScene.h"
#include "Scene/GameSceneRoleLayer.h"
#include "Scene/GameSceneUILayer.h"
#include "Scene/LoadingLayer.h"
#include "Scene/PackageLayer.h"
#include "Tlv/Tlv.h"
#include "Tlv/Tlv_closeWin.h"
#include "Tlv/Tlv_waitMsgbox.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

uint32_t velmora_mySmallMoney = 0;

namespace {
// The unpacker is given an int length, so a longer body is capped rather than wrapped to a
// negative number. Negative lengths were already set to 0 by velmora_msgParse.
int bodyLength(long len) { return len > INT32_MAX ? INT32_MAX : static_cast<int>(len); }

// 0x0001 and 0x0002: u16 (not used), s32 L, then the script of L bytes.
void runServerScript(unsigned short code, const char* body, long len) {
    int16_t word = 0;
    int32_t scriptLen = -1;
    // Both branches must end with 6 bytes consumed: 0x0001 reads 2 and then 4, 0x0002 reads them
    // in one call. If the first read of 0x0001 fails, n is -1 and the second is not tried.
    int n = code == 0x0001
                ? (VELMORA_UNPACK(body, bodyLength(len), ">h", &word) == 2
                       ? VELMORA_UNPACK(body + 2, bodyLength(len) - 2, ">i", &scriptLen) + 2
                       : -1)
                : VELMORA_UNPACK(body, bodyLength(len), ">hi", &word, &scriptLen);
    // The script may not reach past the body: with 20 bytes received, at most 14 can follow the
    // 6-byte head. The starting value of -1 also keeps a length that was never read from passing.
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
    // The script is built locally but run the same way as one from the server. The buffer is still
    // this function's to free after the call.
    if (script) start_svrctrl(script, close.getTlvDatalen());
    VELMORA_FREE(script);
}

// 0x1310: the status display marks a server-window node with a hint.
void setHintMark(const char* body, long len) {
    int32_t nodeId = -1;
    // A body too short for the id is not dropped: setBlink is then called with -1.
    if (VELMORA_UNPACK(body, bodyLength(len), ">i", &nodeId) != 4) nodeId = -1;
    GameScene* scene = GameScene::curGameScene;
    if (scene && scene->getUILayer()) scene->getUILayer()->setBlink(nodeId);
}

// 0x1402: the inventory takes over the cells' texts; the array is freed here.
void updatePackage(const char* body, long len) {
    Velmora_Protocal_5_1 rec{};
    if (velmora_receive_5_1(body, len, &rec) == 0) {
        // The static list is updated whether or not a panel exists; the panel is refreshed only
        // when there is one, and after the list, so that it shows the new cells.
        PackageLayer::updatePackageGridList(rec.count, rec.grids);
        if (PackageLayer* panel = PackageLayer::getInstance()) panel->updateData();
    } else if (rec.grids) {
        for (int i = 0; i < rec.count; ++i) VELMORA_FREE(rec.grids[i].info);
    }
    VELMORA_FREE(rec.grids);
}

// 0x1710: bit 0 of the main role's state is set by 2, bit 1 (a team follower) by 1.
void setTeamState(const char* body, long len) {
    int32_t v = 0;
    if (VELMORA_UNPACK(body, bodyLength(len), ">i", &v) != 4) return;
    VelmoraRole* me = GlobalData::getMainRole();
    if (!me) return;
    // The two bits exclude each other after this message: 2 leaves only bit 0 set, 1 leaves only
    // bit 1, and any other value clears both. The higher bits are kept: flags 5 with value 1
    // become 4 and then 6.
    if (v == 2) me->stateFlags |= 1u; else me->stateFlags &= ~1u;
    if (v == 1) {
        me->stateFlags |= 2u;
        // A follower is led by the team, so a world path still being walked is ended.
        VelmoraWorld::getInstance()->stopWorldPath();
    } else {
        me->stateFlags &= ~2u;
    }
}

VelmoraRole* findSpeaker(int8_t senderKind, int32_t senderId) {
    GameScene* scene = GameScene::curGameScene;
    GameSceneRoleLayer* roles = scene ? scene->getRoleLayer() : nullptr;
    if (!roles) return nullptr;
    // Kind 0 looks among the roles and every other kind among the NPCs; the same id can therefore
    // name different speakers. Null means that nobody on the map has it.
    if (senderKind == 0) return roles->getRoleById(senderId);
    return roles->getNpcById(senderId);
}

// The speaker's bubble becomes the text (now owned by the role); returns a tracked
// buffer of the name followed by the text for the chat line, or null.
char* takeBubbleAndJoin(VelmoraRole* speaker, const char* name, int nameLen, char* text, int textLen) {
    // The old bubble text is freed before its pointer is replaced. The handover happens even when
    // null is returned below, so callers must not free the text after this call.
    VELMORA_FREE(speaker->chatText);
    speaker->chatText = text;
    speaker->chatTextLen = textLen;
    // The sum is formed in 64 bits, since two large int lengths could overflow before the
    // comparison.
    if (nameLen < 0 || textLen < 0 || int64_t{nameLen} + textLen > INT_MAX - 2) return nullptr;
    // A name of 3 bytes and a text of 5 get a block of 10, with the text starting at offset 3.
    // Callers pass the length 8 along with the buffer.
    auto* line = static_cast<char*>(VELMORA_MALLOC(nameLen + textLen + 2));
    if (!line) return nullptr;
    if (name && nameLen > 0) std::memcpy(line, name, static_cast<size_t>(nameLen));
    if (text && textLen > 0) std::memcpy(line + nameLen, text, static_cast<size_t>(textLen));
    return line;
}

// 0x1A02: a line spoken on the map.
void chatOnMap(const char* body, long len) {
    Velmora_Protocal_11_1 rec{};
    VelmoraRole* speaker = nullptr;
    if (velmora_receive_11_1(body, len, &rec) == 0) speaker = findSpeaker(rec.senderKind, rec.senderId);
    // Covers a failed decode as well as a speaker who is not on the map; in both cases the texts
    // are still owned here.
    if (!speaker) {
        VELMORA_FREE(rec.name);
        VELMORA_FREE(rec.text);
        return;
    }
    char* line = takeBubbleAndJoin(speaker, rec.name, rec.nameLen, rec.text, rec.textLen);
    // Channel 3 is kept and every other channel is logged as 5. Without a joined line the bubble
    // is still shown, only the log entry is missing.
    if (line) velmora_addWorldMsg(rec.channel == 3 ? 3 : 5, rec.senderId, rec.nameLen + rec.textLen, line, -1, 0, nullptr);
    speaker->showChat(false);
    // Only the name is left to free: the text went to the speaker.
    VELMORA_FREE(rec.name);
}

// 0x1A16: a line with a voice clip; clips of others are queued for playback.
void chatWithVoice(const char* body, long len) {
    Velmora_Protocal_11_7 rec{};
    VelmoraRole* speaker = nullptr;
    if (velmora_receive_11_7(body, len, &rec) == 0) speaker = findSpeaker(rec.senderKind, rec.senderId);
    if (!speaker) {
        VELMORA_FREE(rec.name);
        VELMORA_FREE(rec.text);
        VELMORA_FREE(rec.voice);
        return;
    }
    char* line = takeBubbleAndJoin(speaker, rec.name, rec.nameLen, rec.text, rec.textLen);
    Velmora_WorldMsgSt* msg = nullptr;
    if (line) {
        // The clip goes along with the log entry and is not freed here afterwards; it is released
        // in the other branch, where no entry is made.
        msg = velmora_addWorldMsg(rec.channel, rec.senderId, rec.nameLen + rec.textLen, line, rec.speechId,
                                  rec.voiceLen, rec.voice);
    } else {
        VELMORA_FREE(rec.voice);
    }
    VelmoraRole* me = GlobalData::getMainRole();
    // The player's own clip is logged but not played back, and without a log entry nothing is
    // queued.
    if (msg && me && me->roleId != rec.senderId) {
        addNewSpeechId(rec.speechId);
        playNewSpeech();
    }
    speaker->showChat(false);
    VELMORA_FREE(rec.name);
}
} // namespace

int velmora_msgParse(unsigned short code, const char* body, long len) {
    // A missing body is treated as an empty one, so the length checks of the helpers reject it.
    if (!body || len < 0) len = 0;
    switch (code) {
    case 0x0001:
    case 0x0002: runServerScript(code, body, len); break;
    case 0x0003: NetNotice::showServerRestart(); break;

    // For these three replies the waiting box is closed before the body is read, so it goes away
    // even when the body is refused.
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
    case 0x105C: VelmoraWorld::getInstance()->loadWorldPath(body, len); break;
    case 0x1060: LoadingLayer::close(); break;

    // The battle codes share this route: velmora_msgParse_map passes on whatever it does not
    // handle itself.
    case 0x1102: case 0x1104: case 0x110C:
    case 0x1202: case 0x1206: case 0x120A: case 0x1216: case 0x1218: case 0x121A:
        velmora_msgParse_map(code, body, len);
        break;
    case 0x1208: {
        int8_t ignored = 0;
        VELMORA_UNPACK(body, bodyLength(len), ">b", &ignored);
        break;
    }

    case 0x1310: setHintMark(body, len); break;
    case 0x131C: velmora_receive_4_14(body, len); break;
    case 0x1402: updatePackage(body, len); break;
    case 0x1504: velmora_receive_6_2(body, len); break;
    case 0x151A: velmora_receive_6_13(body, len); break;
    case 0x1510:
        closeWindow1013();
        // The walk is resumed only after the window has been closed.
        if (VelmoraRole* me = GlobalData::getMainRole()) me->autoWalk();
        break;
    case 0x1710: setTeamState(body, len); break;

    case 0x143E: {
        uint32_t money = 0;
        // The stored amount changes only when all four bytes could be read; a short body leaves
        // the old one.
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
    // Accepted without any effect; the body is not read.
    case 0x191C: case 0x191E: break;

    case 0x1A02: chatOnMap(body, len); break;
    case 0x1A04: velmora_receive_11_2(body, len); break;
    case 0x1A16: chatWithVoice(body, len); break;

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
