#pragma once
// The chat store, the voice queue and the chat messages: still to be written, except
// for what the dispatcher needs of them.
#include <cstdint>

struct Velmora_WorldMsgSt;

// One roll message waiting for the status display's banner; owns its text (tracked).
struct VelmoraRollMsgSt {
    int16_t len;
    char* text;
};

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

// The last maxCount lines of the channel (6: of all channels), oldest first, separated by
// line feeds, in a new tracked buffer the caller frees; null and *size 0 when none.
char* velmora_readAllMessageByType(int channel, int maxCount, int* size);

// Queues a roll message that takes text over, then has a running map scene's status
// display show the next one.
void velmora_addRollMsg(short len, char* text);
// Removes and returns the oldest roll message, or null; the caller owns it and its text.
VelmoraRollMsgSt* velmora_getRollMsg();
