#pragma once
// The chat store: every chat line received, in every channel, in one history that the
// chat window and the chat strips read by channel; the roll messages waiting for the
// status display's banner; the voice clips waiting to be played, and the playing state.
// Main thread only.
#include <cstdint>

// Chat channels, on the wire and in the lines. 6 is a read filter only.
enum Velmora_WorldMsgType : int32_t {
    WORLDMSG_WORLD = 0,    // "世界"
    WORLDMSG_SPEAKER = 1,  // "喇叭"
    WORLDMSG_SYSTEM = 2,   // "系统"
    WORLDMSG_SCENE = 3,    // "场景": players on the same map and line
    WORLDMSG_GANG = 4,     // "帮派"
    WORLDMSG_TEAM = 5,     // "队伍"
    WORLDMSG_ALL = 6,      // "综合": every channel
};

// One chat line; owns text and voice (tracked).
struct Velmora_WorldMsgSt {
    int32_t speechId;  // -1 for a line without voice
    int32_t channel;   // 0 to 5
    int32_t senderId;
    int32_t len;       // bytes of text
    char* text;        // rich-text markup; for lines spoken on the map, the name then the text
    int32_t voiceLen;  // 0 without voice
    char* voice;
};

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

// The history holds at most this many lines: a full one loses its kTrimCount oldest
// before the next line goes in.
constexpr int kWorldMsgLimit = 100;
constexpr int kWorldMsgTrimCount = 10;
// The queues are bounded so that a flood from the server cannot grow them without end;
// past the bound the oldest entry goes.
constexpr int kRollMsgLimit = 50;
constexpr int kSpeechIdLimit = 100;
// The clip being played, in the writable path.
constexpr const char* kPlaybackClipName = "receiveRecord2";

// True while a clip plays or while playback is held (pauseSpeech).
extern bool isPlayingSpeech;

// Empties the history and both queues without freeing anything; clears isPlayingSpeech.
void velmora_chat_init();
// Frees every line, roll message and queued voice id, and clears isPlayingSpeech (a clip
// that is stopped never reports its end).
void velmora_chat_deinit();

// Drops the oldest lines of a full history (see kWorldMsgLimit).
void trimWorldMsgList();
// Trims, then appends the line, which the history takes over; null is ignored.
void velmora_addMessage(Velmora_WorldMsgSt* line);
// Makes a line that takes over text and voice (both tracked), appends it, then refreshes
// every chat strip and the open chat window. The line, or null when none was stored
// (null text, no memory): text and voice are freed then.
Velmora_WorldMsgSt* velmora_addWorldMsg(int channel, int senderId, int len, char* text, int speechId, int voiceLen,
                                        char* voice);
// The number of lines in the history, and the line at a position (0 the oldest), or null.
int velmora_getWorldMsgCount();
const Velmora_WorldMsgSt* velmora_getWorldMsg(int index);

// The last maxCount lines of the channel (6: of all channels), oldest first, separated by
// line feeds, zero-terminated, in a new tracked buffer the caller frees; *size counts the
// terminating zero. Null and *size 0 when maxCount is below 1 or no line matches.
char* velmora_readAllMessageByType(int channel, int maxCount, int* size);

// Queues a roll message that takes text over, then has a running map scene's status
// display show the next one.
void velmora_addRollMsg(short len, char* text);
// Removes and returns the oldest roll message, or null; the caller owns it and its text.
VelmoraRollMsgSt* velmora_getRollMsg();
int velmora_getRollMsgCount();

// The voice ids waiting to be played, oldest first.
void addNewSpeechId(int id);
// Removes and returns the oldest id; -1 when the queue is empty.
int popSpeechId();
void clearAllNewSpeechId();
int velmora_getSpeechIdCount();

// Writes the clip of that speech id (the first chat line holding it, else the first private
// message) to the playback file and has the host play it at the voice volume, with the
// music paused. False, with the music as it was, when there is no clip, the file is not
// written whole or the host refuses.
bool playSpeechById(int id);
// Unless isPlayingSpeech, plays the next queued clip that can be played (the others are
// dropped) and sets isPlayingSpeech.
void playNewSpeech();
// Stops the host's playback and holds it (isPlayingSpeech), so that nothing starts.
void pauseSpeech();
// Releases the hold and plays the next queued clip.
void resumeSpeech();

// 0, or -1 when the line belongs to another map or server line, or is cut short.
int velmora_receive_11_1(const char* data, long len, Velmora_Protocal_11_1* record);
int velmora_receive_11_7(const char* data, long len, Velmora_Protocal_11_7* record);
// 0x1A04: a chat line, and a roll message when it carries one; -1 when cut short.
int velmora_receive_11_2(const char* data, long len);

// The chat messages. A text longer than its length field carries is cut at a character
// boundary: 0x1A01 255 bytes, 0x1A09 127, 0x1A03 32767.
// 0x1A01: scene chat, on the current line.
int velmora_send_11_1(int32_t mapId, int32_t roleId, int len, const char* text);
// 0x1A03: world, speaker and gang chat.
int velmora_send_11_2(int32_t channel, int32_t roleId, int len, const char* text);
// 0x1A09: team chat.
int velmora_send_11_5(int32_t roleId, int len, const char* text);
// 0x1A15: a voice clip, on the main role's map and the current line.
int velmora_send_11_7(int32_t roleId, int32_t channel, int32_t voiceLen, const char* voice);
