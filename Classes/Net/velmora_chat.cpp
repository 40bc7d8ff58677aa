#include "Net/velmora_chat.h"

#include <cstdint>
#include <deque>

#include "Common/GlobalData.h"
#include "Net/velmora_protocal.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneUILayer.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Log.h"

namespace {
std::deque<VelmoraRollMsgSt*> rollMsgList;  // oldest first, without limit

int bodyLength(long len) { return len > INT32_MAX ? INT32_MAX : static_cast<int>(len < 0 ? 0 : len); }
} // namespace

// Strings decoded before a failure stay in the record for the caller to free.
int velmora_receive_11_1(const char* data, long len, Velmora_Protocal_11_1* r) {
    int n = bodyLength(len);
    int head = VELMORA_UNPACK(data, n, ">iibb", &r->channel, &r->mapId, &r->line, &r->senderKind);
    if (head != 10 || r->mapId != getCurMapId() || r->line != GlobalData::getCurLine()) return -1;
    int rest = VELMORA_UNPACK(data + head, n - head, ">iBpBp", &r->senderId, &r->nameLen, &r->name, &r->textLen,
                              &r->text);
    return rest > 0 ? 0 : -1;
}

int velmora_receive_11_7(const char* data, long len, Velmora_Protocal_11_7* r) {
    int got = VELMORA_UNPACK(data, bodyLength(len), ">iibbiiipipip", &r->channel, &r->mapId, &r->line,
                             &r->senderKind, &r->senderId, &r->speechId, &r->nameLen, &r->name, &r->textLen,
                             &r->text, &r->voiceLen, &r->voice);
    return got > 0 ? 0 : -1;
}

// Not decoded yet.
int velmora_receive_11_2(const char*, long len) {
    eng::log("velmora_receive_11_2: %ld bytes, not decoded yet", len);
    return 0;
}

// No chat store yet: what the line would own is freed and no line is made.
Velmora_WorldMsgSt* velmora_addWorldMsg(int channel, int senderId, int, char* text, int, int, char* voice) {
    eng::log("velmora_addWorldMsg: channel %d from %d, no chat store yet", channel, senderId);
    VELMORA_FREE(text);
    VELMORA_FREE(voice);
    return nullptr;
}

void addNewSpeechId(int id) { eng::log("addNewSpeechId: %d, no voice queue yet", id); }
void playNewSpeech() {}

// No chat history yet: nothing to read.
char* velmora_readAllMessageByType(int, int, int* size) {
    if (size) *size = 0;
    return nullptr;
}

void velmora_addRollMsg(short len, char* text) {
    auto* msg = static_cast<VelmoraRollMsgSt*>(VELMORA_MALLOC(sizeof(VelmoraRollMsgSt)));
    if (!msg) {
        eng::log("velmora_addRollMsg: no memory, roll message dropped");
        VELMORA_FREE(text);
        return;
    }
    msg->len = len;
    msg->text = text;
    rollMsgList.push_back(msg);
    if (GameScene::curGameScene && GameScene::curGameScene->getUILayer())
        GameScene::curGameScene->getUILayer()->updateRollMsg();
}

VelmoraRollMsgSt* velmora_getRollMsg() {
    if (rollMsgList.empty()) return nullptr;
    VelmoraRollMsgSt* msg = rollMsgList.front();
    rollMsgList.pop_front();
    return msg;
}
