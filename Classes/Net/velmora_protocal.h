#pragma once
// Frames and the builders every outgoing message goes through.
//
// Frame, both directions, big-endian: s32 N (bytes that follow), u16 message code,
// u16 hall word on hall-word messages (always 0 when sent), then the fields.

// The hall word of this client is a fixed value.
unsigned short zqGetHallStat();           // always 0
int zqCheckHallStat(unsigned short word);  // 1: accepted (always, unless a test refuses)
// Makes zqCheckHallStat refuse every word (tests of the refusal paths); an engine reset
// puts acceptance back.
void zqSetHallStatRefused(bool refused);
void zqHallStatSetFlag(int flag);
void zqChangeHallStat();

// A zero-filled tracked frame of len + 4 bytes with N = len written in front; returns
// the position after N, or null (nothing to send). The first two arguments are unused.
char* msgPrepare(int unused1, int unused2, int len);
// Hands the frame whose body msgPrepare returned to the connection and frees it.
// Only the pointer is used; null does nothing.
void msgSendPacket(int unused1, char* body, int unused2, int unused3);

// Builders. fmt starts with a byte-order mark (ignored: the wire is big-endian), then
// the letters b B h H i I, each taking an int; a letter followed by p takes an int
// length and a pointer to that many bytes. bodyLen is what the caller computed; the
// frame is sized from the fields themselves. A text too long for an 8- or 16-bit
// length field is cut to fit at a UTF-8 character boundary.
// Return 0 when the frame was handed to the connection, -1 when nothing was sent.
int send_pack(unsigned short code, const char* fmt, int bodyLen, ...);
int send_hallState_pack(unsigned short code, const char* fmt, int bodyLen, ...);
int send_hallState_i(unsigned short code, int a);
int send_hallState_ii(unsigned short code, int a, int b);
int send_hallState_iii(unsigned short code, int a, int b, int c);
int send_hallState_iiii(unsigned short code, int a, int b, int c, int d);
int send_hallState_empty(unsigned short code);
// A server window's reply: code, hall word, then the len bytes as they are.
int velmora_sendTlv(unsigned short code, const char* data, int len);
// 0x2501: a text with a 16-bit length. Nothing in the client sends it.
int velmora_send_22_1(const char* text);

// Reads the hall word of a received message at the reader's cursor: false, with the reader
// failed and a log line naming what, when it is missing or zqCheckHallStat refuses it.
class VelmoraReader;
bool velmora_readHallWord(VelmoraReader& in, const char* what);

// The main role's map id, -1 without a main role.
int getCurMapId();

// The protocol tables: contact lists, quick-start holder, private-message queue.
void velmora_protocal_init();
void velmora_protocal_deinit();
