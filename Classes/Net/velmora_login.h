#pragma once
// Login, role list and entering the game: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int velmora_receive_serverlist(const char* data, long len);
int velmora_receive_1_6(const char* data, long len);
int velmora_receive_1_7(const char* data, long len);
int velmora_receive_1_40(const char* data, long len);
int velmora_receive_1_41(const char* data, long len);
void velmora_quickstart_init();
void velmora_quickstart_deinit();
// The family-1 messages handled with their screens: 0x1002, 0x1006, 0x1014, 0x1016, 0x102A, 0x105A.
void velmora_msgParse_login(unsigned short code, const char* body, long len);
