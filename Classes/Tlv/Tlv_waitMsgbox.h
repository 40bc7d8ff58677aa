#pragma once
// The wait box: shown while the client waits for the server.
class Tlv_waitMsgbox {
public:
    // Replaces the wait box on screen with one showing text for seconds.
    static void show(const char* text, int seconds);
    // Nothing when no wait box is shown.
    static void closeWaitMsgBox();
};
