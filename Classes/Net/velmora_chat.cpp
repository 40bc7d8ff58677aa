#include "Net/velmora_chat.h"

#include "Util/velmora_mem.h"
#include "eng/Log.h"

// Not decoded yet: the records stay empty.
int velmora_receive_11_1(const char*, long len, Velmora_Protocal_11_1*) {
    eng::log("velmora_receive_11_1: %ld bytes, not decoded yet", len);
    return 0;
}

int velmora_receive_11_7(const char*, long len, Velmora_Protocal_11_7*) {
    eng::log("velmora_receive_11_7: %ld bytes, not decoded yet", len);
    return 0;
}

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
