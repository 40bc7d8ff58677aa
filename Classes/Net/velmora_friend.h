#pragma once
// The contact lists: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int velmora_receive_10_1(const char* data, long len);
int velmora_receive_10_2(const char* data, long len);
int velmora_receive_10_11(const char* data, long len);
int velmora_receive_10_12(const char* data, long len);
int velmora_receive_10_13(const char* data, long len);
int velmora_receive_10_16(const char* data, long len);
void velmora_friend_init();
void velmora_friend_deinit();
