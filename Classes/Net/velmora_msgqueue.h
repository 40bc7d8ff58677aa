#pragma once
// Private messages and notifications: routed here by the dispatcher, still to be written.
// Each takes the body after the message code and returns 0, or -1 to drop the message.
int velmora_receive_10_4(const char* data, long len);
int velmora_receive_10_20(const char* data, long len);
void velmora_msgqueue_init();
void velmora_msgqueue_deinit();

// The texts of the conversation with roleId joined oldest first in a new tracked buffer of
// their total + 2 bytes, which the caller frees; those messages become read. Null and
// *size 0 when there is no text.
char* velmora_readAllMessageByRoleId(int roleId, int* size);
