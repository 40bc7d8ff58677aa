#pragma once
// The wait box: shown while the client waits for the server.
class Tlv_waitMsgbox {
public:
    // Nothing when no wait box is shown.
    static void closeWaitMsgBox();
};
