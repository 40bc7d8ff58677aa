#pragma once
// The account service: requests as compact JSON in message 0x0501, the reply in 0x0507.
// Neither the JSON nor the device ids nor the password is ever logged.

constexpr unsigned short ACCOUNT_REQUEST_CODE = 0x0501;
constexpr const char* ACCOUNT_CHANNEL_ID = "quenlark";
constexpr int ACCOUNT_MAX_SERVERS = 32767;  // the count is kept in 16 signed bits

enum AccountRequest {
    ACCOUNT_REGISTER_ONEKEY = 1282,
    ACCOUNT_REGISTER = 1283,
    ACCOUNT_LOGIN = 1284,
    ACCOUNT_LOGIN3D = 1285,
    ACCOUNT_RESETPWD = 1286,
};

// Null strings are sent as empty ones. Nothing is sent when the frame cannot be built.
void account_register_onekey();
void account_register(const char* name, const char* pwd);
void account_login(const char* name, const char* pwd);
void account_login3d(const char* auth);
void account_resetpwd(const char* name, const char* oldPwd, const char* newPwd);

// The body of 0x0507 after the message code. 0 when handled; -1 (and a log line) when the
// reply is malformed (its length runs past the body, it is no JSON object, a member that
// the answer needs is missing or of another type) or the server list cannot be allocated.
int account_receive_1(const char* data, long len);
