#pragma once
// The NPC and task messages: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int velmora_receive_4_14(const char* data, long len);
