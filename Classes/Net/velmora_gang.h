#pragma once
// The gang messages: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int velmora_receive_15_2(const char* data, long len);
int velmora_receive_15_12(const char* data, long len);
