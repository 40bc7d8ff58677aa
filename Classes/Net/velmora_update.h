#pragma once
// The update messages: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int update_receive_1(const char* data, long len);
