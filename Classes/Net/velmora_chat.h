#pragma once
// The chat store, the voice queue and the chat messages: still to be written, except
// for what the dispatcher needs of them.
#include <cstdint>

struct Velmora_WorldMsgSt;

// 0x1A02, into a record the caller zeroes.
struct Velmora_Protocal_11_1 {
    int32_t channel;  // 3 scene; anything else is treated as team
    int32_t mapId;
    int8_t line;
    int8_t senderKind;  // 0 a player, otherwise an NPC
    int32_t senderId;
    uint8_t nameLen;
    char* name;  // tracked
    uint8_t textLen;
    char* text;  // tracked
};

// 0x1A16, into a record the caller zeroes.
struct Velmora_Protocal_11_7 {
    int32_t channel;
    int32_t mapId;
    int8_t line;
    int8_t senderKind;
    int32_t senderId;
    int32_t speechId;
    int32_t nameLen;
    char* name;
    int32_t textLen;
    char* text;
    int32_t voiceLen;
    char* voice;
};

// 0, or -1 when the line belongs to another map or server line.
int velmora_receive_11_1(const char* data, long len, Velmora_Protocal_11_1* record);
int velmora_receive_11_7(const char* data, long len, Velmora_Protocal_11_7* record);
int velmora_receive_11_2(const char* data, long len);

// Makes a chat line that takes over text and voice (both tracked); null when no line
// was made.
Velmora_WorldMsgSt* velmora_addWorldMsg(int channel, int senderId, int len, char* text, int speechId, int voiceLen,
                                        char* voice);
void addNewSpeechId(int id);
void playNewSpeech();
