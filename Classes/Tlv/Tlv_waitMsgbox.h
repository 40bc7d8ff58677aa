#pragma once
// The wait box: a turning picture and a line of text in the middle of the screen that
// swallows every touch while the client waits for the server. At most one is shown; it
// goes on its timeout, at the start of every script, on the awaited answer, or when a new
// one replaces it.
#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv_common.h"

class Tlv_waitMsgbox : public Tlv_common, public CommonModalLayer {
public:
    static constexpr int kDefaultSeconds = 30;
    static constexpr const char* kDefaultText = "请稍候...";

    Tlv_waitMsgbox();
    ~Tlv_waitMsgbox() override;

    // Item 16: tag 16, length 2, u8 seconds, u8 0.
    char* getTlvData() override;
    int getTlvDatalen() override { return 8; }
    void run() override { runOwnItem(); }
    void setTimeout(int seconds) { timeout = seconds; }

    void onExit() override;

    static void show();
    static void show(int seconds);
    // Nothing without a running scene; otherwise replaces the box on screen.
    static void show(const char* text, int seconds);
    // Nothing when no wait box is shown.
    static void closeWaitMsgBox();

    static Tlv_waitMsgbox* g_waitMsgbox;

private:
    using CommonModalLayer::init;
    void init(const char* text, int seconds);
    int timeout = kDefaultSeconds;
};
