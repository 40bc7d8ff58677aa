#pragma once
// The account service: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int account_receive_1(const char* data, long len);
