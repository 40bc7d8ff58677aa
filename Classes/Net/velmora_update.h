#pragma once
// The update messages, exchanged with the update service before the login.
//   7 version information (sent), 8 the service's decision (received),
//   9 the result of the last update (sent).

// Message 7: the stored account, the device's IMEI and IMSI and the resource version.
void update_uploadVersionInfo();
// Message 9: the response code, the result and the JSON {"type":..,"url":..,"result":..}.
void update_sendUpdateResult(int type, const char* url, const char* rspCode, int result);
// Message 8 (the body after the message code): goes on to the login gateway or starts the
// download that the decision names. -1 when the start screen is not running or the body
// is malformed, else 0.
int update_receive_1(const char* data, long len);
