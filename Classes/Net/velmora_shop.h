#pragma once
// The shop messages: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int velmora_receive_13_3(const char* data, long len);
int velmora_receive_13_4(const char* data, long len);
int velmora_receive_13_5(const char* data, long len);
int velmora_receive_13_35(const char* data, long len);
