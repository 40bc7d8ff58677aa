#pragma once
// The role information messages: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int velmora_receive_6_2(const char* data, long len);
int velmora_receive_6_13(const char* data, long len);
