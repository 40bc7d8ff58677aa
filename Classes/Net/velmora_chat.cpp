/*
 * Stores chat lines, rolling messages and the ids of voice clips waiting to be played, and holds
 * the decoders and senders of the chat messages. Each of the three is a queue with its oldest
 * entry in front, and a full queue gives up its oldest entries to make room. Texts and clips
 * passed in belong to the store, which frees them when their entry is dropped. Playback looks a
 * clip up by its speech id, writes it to a file and gives that file to the host; isPlayingSpeech
 * makes waiting clips play one at a time.
 */
#include "Net/velmora_chat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "Common/GlobalData.h"
#include "Net/velmora_msgqueue.h"
#include "Net/VelmoraMessages.h"
#include "Net/velmora_protocal.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Scene/GameScene.h"
#include "Scene/GameSceneUILayer.h"
#include "Util/JniUtil.h"
#include "Util/Utils.h"
#include "Util/VelmoraReader.h"
#include "Util/velmora_mem.h"
#include "Util/velmora_pack.h"
#include "eng/Director.h"
#include "eng/Log.h"

bool isPlayingSpeech = false;

namespace {
std::deque<Velmora_WorldMsgSt*> worldMsgList;  // oldest first
std::deque<VelmoraRollMsgSt*> rollMsgList;     // oldest first
std::deque<int> newSpeechIdList;               // oldest first

void freeLine(Velmora_WorldMsgSt* line) {
    if (!line) return;
    VELMORA_FREE(line->text);
    VELMORA_FREE(line->voice);
    VELMORA_FREE(line);
}

void freeRoll(VelmoraRollMsgSt* roll) {
    if (!roll) return;
    VELMORA_FREE(roll->text);
    VELMORA_FREE(roll);
}

// What the store holds outlives no test: an engine reset empties it like a tear-down.
void emptyOnEngineReset() {
    // A static local is initialized once, so the hook is registered on the first call and later
    // calls do nothing. The comma expression only serves to give the initializer a value. The
    // functions that add entries call this, so the hook is in place before the store holds
    // anything, even if velmora_chat_init was not called.
    static const bool hooked = (eng::Director::addResetHook([] { velmora_chat_deinit(); }), true);
    (void)hooked;
}

bool matches(const Velmora_WorldMsgSt* line, int channel) {
    return channel == WORLDMSG_ALL || line->channel == channel;
}

// The clip of a speech id: the first chat line with it, else the first private message.
bool findClip(int id, const char*& bytes, int& len) {
    for (const Velmora_WorldMsgSt* line : worldMsgList) {
        if (line->speechId == id && line->voiceLen > 0 && line->voice) {
            bytes = line->voice;
            len = line->voiceLen;
            return true;
        }
    }
    if (const Velmora_MessageStruct* m = velmora_findMessageWithVoice(id)) {
        bytes = m->voice;
        len = m->voiceLen;
        return true;
    }
    return false;
}

// The whole clip in the playback file, or false with a log line.
bool writeClip(const std::string& path, const char* bytes, int len) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        eng::log("play record failed: fopen failed");
        return false;
    }
    bool written = std::fwrite(bytes, 1, static_cast<size_t>(len), f) == static_cast<size_t>(len);
    // Buffered bytes may reach the file only on closing, so a full disk can show up here although
    // fwrite reported success.
    bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        eng::log("play record failed: %s not written whole", path.c_str());
        return false;
    }
    return true;
}
} // namespace

void velmora_chat_init() {
    emptyOnEngineReset();
    worldMsgList.clear();
    rollMsgList.clear();
    newSpeechIdList.clear();
    isPlayingSpeech = false;
}

// Frees the entries before emptying the queues, which hold plain pointers and would not free them.
// Pointers obtained from velmora_getWorldMsg are invalid afterwards.
void velmora_chat_deinit() {
    for (Velmora_WorldMsgSt* line : worldMsgList) freeLine(line);
    worldMsgList.clear();
    for (VelmoraRollMsgSt* roll : rollMsgList) freeRoll(roll);
    rollMsgList.clear();
    newSpeechIdList.clear();
    isPlayingSpeech = false;
}

void trimWorldMsgList() {
    // Below the limit nothing happens; at the limit a whole batch of the oldest lines goes, so
    // that the next additions need no trimming.
    if (static_cast<int>(worldMsgList.size()) < kWorldMsgLimit) return;
    for (int i = 0; i < kWorldMsgTrimCount && !worldMsgList.empty(); ++i) {
        freeLine(worldMsgList.front());
        worldMsgList.pop_front();
    }
}

void velmora_addMessage(Velmora_WorldMsgSt* line) {
    if (!line) return;
    emptyOnEngineReset();
    // Trimming comes before the push, so the new line can't be among those freed.
    trimWorldMsgList();
    worldMsgList.push_back(line);
}

// Takes over text and voice whatever the outcome: they are stored, or freed when the line is
// dropped. The returned line still belongs to the store and lives only until it is trimmed or the
// store is emptied.
Velmora_WorldMsgSt* velmora_addWorldMsg(int channel, int senderId, int len, char* text, int speechId, int voiceLen,
                                        char* voice) {
    if (!text) {
        VELMORA_FREE(voice);
        return nullptr;
    }
    auto* line = static_cast<Velmora_WorldMsgSt*>(VELMORA_MALLOC(sizeof(Velmora_WorldMsgSt)));
    if (!line) {
        eng::log("velmora_addWorldMsg: no memory, line of channel %d dropped", channel);
        VELMORA_FREE(text);
        VELMORA_FREE(voice);
        return nullptr;
    }
    line->speechId = speechId;
    line->channel = channel;
    line->senderId = senderId;
    line->len = len < 0 ? 0 : len;
    line->text = text;
    // The length is above 0 only when there is a clip, which is what findClip tests. The voice
    // pointer is kept even with length 0, so that freeLine can release it.
    line->voiceLen = voice && voiceLen > 0 ? voiceLen : 0;
    line->voice = voice;
    velmora_addMessage(line);
    // The views are refreshed last, when the new line is already in the store.
    ChatPanel::refresh();
    if (ChatLayer* window = ChatLayer::getInstance()) window->updateData();
    return line;
}

int velmora_getWorldMsgCount() { return static_cast<int>(worldMsgList.size()); }

const Velmora_WorldMsgSt* velmora_getWorldMsg(int index) {
    if (index < 0 || index >= static_cast<int>(worldMsgList.size())) return nullptr;
    return worldMsgList[static_cast<size_t>(index)];
}

// Joins the newest lines of a channel, at most maxCount of them, oldest first with a newline
// between. The caller owns the returned buffer; null with size 0 means that nothing matched or the
// buffer could not be made.
char* velmora_readAllMessageByType(int channel, int maxCount, int* size) {
    if (size) *size = 0;
    if (maxCount < 1 || worldMsgList.empty()) return nullptr;
    const size_t count = worldMsgList.size();
    size_t start = 0;
    // With no more lines than maxCount the matches can't exceed it either, so the read starts at
    // 0.
    if (count > static_cast<size_t>(maxCount)) {
        // Back from the newest: the line where the matches reach maxCount starts the read.
        int found = 0;
        // With maxCount 2 and matches at 1, 4 and 7, the second match from the back is 4, so 4 and
        // 7 are read. Index 0 needs no test: if the search gets that far, start is still 0 and the
        // whole list is read.
        for (size_t i = count - 1; i > 0; --i) {
            if (!matches(worldMsgList[i], channel)) continue;
            if (++found == maxCount) {
                start = i;
                break;
            }
        }
    }
    // Each line counts one byte more than its text, for a newline or the spare byte at the end:
    // lines of 3 and 2 bytes give 7, of which 3 + 1 + 2 are written. The sum is 64 bits wide so
    // that it can be checked before it is narrowed to int.
    int64_t total = 0;
    for (size_t i = start; i < count; ++i)
        if (matches(worldMsgList[i], channel)) total += int64_t{worldMsgList[i]->len} + 1;
    // Even an empty line adds 1, so 0 means that no line matched.
    if (total == 0) return nullptr;
    if (total > INT32_MAX) {
        eng::log("velmora_readAllMessageByType: %lld bytes, too many to read", static_cast<long long>(total));
        return nullptr;
    }
    auto* out = static_cast<char*>(VELMORA_MALLOC(static_cast<int>(total)));
    if (!out) return nullptr;
    size_t at = 0;
    for (size_t i = start; i < count; ++i) {
        const Velmora_WorldMsgSt* line = worldMsgList[i];
        if (!matches(line, channel)) continue;
        if (at > 0) out[at++] = '\n';
        if (line->len > 0) std::memcpy(out + at, line->text, static_cast<size_t>(line->len));
        at += static_cast<size_t>(line->len);
    }
    if (size) *size = static_cast<int>(total);
    return out;
}

// Takes over the text, also when the message has to be dropped for lack of memory.
void velmora_addRollMsg(short len, char* text) {
    emptyOnEngineReset();
    auto* msg = static_cast<VelmoraRollMsgSt*>(VELMORA_MALLOC(sizeof(VelmoraRollMsgSt)));
    if (!msg) {
        eng::log("velmora_addRollMsg: no memory, roll message dropped");
        VELMORA_FREE(text);
        return;
    }
    msg->len = len;
    msg->text = text;
    // Dropping one before adding one keeps the queue from growing past kRollMsgLimit.
    if (static_cast<int>(rollMsgList.size()) >= kRollMsgLimit) {
        eng::log("velmora_addRollMsg: %d roll messages waiting, the oldest dropped", kRollMsgLimit);
        freeRoll(rollMsgList.front());
        rollMsgList.pop_front();
    }
    rollMsgList.push_back(msg);
    if (GameScene::curGameScene && GameScene::curGameScene->getUILayer())
        GameScene::curGameScene->getUILayer()->updateRollMsg();
}

// Takes the oldest message out of the store and gives it to the caller, who now has to free both
// the entry and its text.
VelmoraRollMsgSt* velmora_getRollMsg() {
    if (rollMsgList.empty()) return nullptr;
    VelmoraRollMsgSt* msg = rollMsgList.front();
    rollMsgList.pop_front();
    return msg;
}

int velmora_getRollMsgCount() { return static_cast<int>(rollMsgList.size()); }

void addNewSpeechId(int id) {
    emptyOnEngineReset();
    if (static_cast<int>(newSpeechIdList.size()) >= kSpeechIdLimit) {
        eng::log("addNewSpeechId: %d voice clips waiting, the oldest (%d) dropped", kSpeechIdLimit,
                 newSpeechIdList.front());
        newSpeechIdList.pop_front();
    }
    newSpeechIdList.push_back(id);
}

int popSpeechId() {
    // The result -1 means that no clip is waiting; velmora_receive_11_2 stores the same value as
    // the speech id of lines without voice.
    if (newSpeechIdList.empty()) return -1;
    int id = newSpeechIdList.front();
    newSpeechIdList.pop_front();
    return id;
}

void clearAllNewSpeechId() { newSpeechIdList.clear(); }

int velmora_getSpeechIdCount() { return static_cast<int>(newSpeechIdList.size()); }

// Returns true once the host has accepted the clip. It does not touch isPlayingSpeech;
// playNewSpeech sets that after a success.
bool playSpeechById(int id) {
    const char* bytes = nullptr;
    int len = 0;
    if (!findClip(id, bytes, len)) return false;
    std::string path = Utils::getLocalResourcePath(kPlaybackClipName);
    if (!writeClip(path, bytes, len)) return false;
    // Noted before pausing, so that a refused clip resumes the music only if this call paused it.
    // Music that was already paused stays so.
    bool pausedHere = !Utils::hasPausedSound;
    Utils::pauseMusic();
    if (JniUtil::startPlayingRecord(path, GlobalData::getSpeechVolumePercent())) return true;
    eng::log("play record failed: the host refused %s", path.c_str());
    if (pausedHere) Utils::resumeMusic();
    return false;
}

void playNewSpeech() {
    if (isPlayingSpeech) return;
    // An id whose clip is gone or can't be played is used up and the next one tried, so a bad clip
    // doesn't block those behind it.
    while (!newSpeechIdList.empty()) {
        if (playSpeechById(popSpeechId())) {
            isPlayingSpeech = true;
            return;
        }
    }
}

void pauseSpeech() {
    JniUtil::stopPlayingRecord();
    // Set although nothing plays any more: the flag makes playNewSpeech return at once, so new ids
    // only queue up until resumeSpeech.
    isPlayingSpeech = true;
}

// Goes on with the next waiting id. The clip that pauseSpeech cut off had left the queue when it
// started, so it is not played again.
void resumeSpeech() {
    isPlayingSpeech = false;
    playNewSpeech();
}

// ---- decoders -----------------------------------------------------------------------------

// Strings decoded before a failure stay in the record for the caller to free.
int velmora_receive_11_1(const char* data, long len, Velmora_Protocal_11_1* r) {
    VelmoraReader in = VELMORA_READER(data, len);
    if (!in.read<">iibb">(&r->channel, &r->mapId, &r->line, &r->senderKind)) return -1;
    // A line for another map or server line is refused before its strings are read, so nothing has
    // been allocated for it. The caller sees the same -1 as for a short body.
    if (r->mapId != getCurMapId() || r->line != GlobalData::getCurLine()) return -1;
    return in.read<">iBpBp">(&r->senderId, &r->nameLen, &r->name, &r->textLen, &r->text) ? 0 : -1;
}

// Reads the whole body in one go. Map and line are only stored, not compared with the current ones
// as in velmora_receive_11_1.
int velmora_receive_11_7(const char* data, long len, Velmora_Protocal_11_7* r) {
    VelmoraReader in = VELMORA_READER(data, len);
    return in.read<">iibbiiipipip">(&r->channel, &r->mapId, &r->line, &r->senderKind, &r->senderId, &r->speechId,
                                    &r->nameLen, &r->name, &r->textLen, &r->text, &r->voiceLen, &r->voice)
               ? 0
               : -1;
}

int velmora_receive_11_2(const char* data, long len) {
    VelmoraReader in = VELMORA_READER(data, len);
    int32_t channel = 0, senderId = 0, unused32 = 0;
    int8_t unused8 = 0;
    int16_t rollLen = 0, textLen = 0, unused16 = 0;
    char* roll = nullptr;
    char* text = nullptr;
    // The fields after the strings are read as well, though their values are not used, so a body
    // cut short there is refused before anything is stored.
    bool ok = in.read<">ibihphp">(&channel, &unused8, &senderId, &rollLen, &roll, &textLen, &text) &&
              in.read<">iihh">(&unused32, &unused32, &unused16, &unused16);
    if (!ok) {
        eng::log("velmora_receive_11_2: body of %ld bytes refused", len);
        VELMORA_FREE(roll);
        VELMORA_FREE(text);
        return -1;
    }
    // The store owns the text from here on. The message has no clip, hence id -1, length 0 and
    // null.
    velmora_addWorldMsg(channel, senderId, textLen, text, -1, 0, nullptr);
    // The rolling text goes to the store only when it has content; otherwise it is released here,
    // so that no blank message waits in the queue.
    if (rollLen > 0) velmora_addRollMsg(rollLen, roll);
    else VELMORA_FREE(roll);
    return 0;
}

// ---- senders ------------------------------------------------------------------------------

namespace table = velmora::table;

// The rows cut a text that its length field cannot carry at a character boundary, so that
// the length sent always matches the bytes.
int velmora_send_11_1(int32_t mapId, int32_t roleId, int len, const char* text) {
    // The map id comes from the caller, but the line is the current one at the moment of sending.
    return table::send_11_1.send(mapId, static_cast<int8_t>(GlobalData::getCurLine()), roleId,
                                 velmora::Bytes{text, len});
}

int velmora_send_11_2(int32_t channel, int32_t roleId, int len, const char* text) {
    return table::send_11_2.send(channel, roleId, velmora::Bytes{text, len});
}

int velmora_send_11_5(int32_t roleId, int len, const char* text) {
    return table::send_11_5.send(roleId, velmora::Bytes{text, len});
}

int velmora_send_11_7(int32_t roleId, int32_t channel, int32_t voiceLen, const char* voice) {
    // Here the map is the current one too, unlike in velmora_send_11_1. The braces make a
    // narrowing conversion of the map id a compile error.
    return table::send_11_7.send(int32_t{getCurMapId()}, static_cast<int8_t>(GlobalData::getCurLine()), roleId, channel,
                                 velmora::Bytes{voice, voiceLen});
}
