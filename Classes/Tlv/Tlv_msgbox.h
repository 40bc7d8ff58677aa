#pragma once
// The message box: a framed panel in the middle of the screen with a scrolling text and up
// to two buttons, OK and Cancel; each closes the box and then runs its script. At most one
// is on screen; a new one replaces it without running the old one's scripts.
//
// A box object filled by client code is a builder: its run() shows a new box made from its
// item, as if the server had sent it.
#include <cstdint>

#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv_common.h"
#include "eng/Geometry.h"

class Tlv_msgbox : public Tlv_common, public CommonModalLayer {
public:
    static constexpr const char* kOkCaption = "确定";
    static constexpr int kMaxTextBytes = 0xFFFF;

    Tlv_msgbox();
    ~Tlv_msgbox() override;

    // Item 6 built from the fields; null (and length -1) when a caption or the text is 64 KiB
    // or longer, which its u16 count cannot hold.
    char* getTlvData() override;
    int getTlvDatalen() override;
    void run() override { runOwnItem(); }

    void onExit() override;

    // Each takes a tracked buffer (getStringCopy, velmora_mallocEx) and owns it from then on.
    void setOkCaption(char* caption);
    void setCancelCaption(char* caption);
    void setText(char* text);
    void setOkScript(char* script, int len);
    void setCancelScript(char* script, int len);

    // Opens a box from an item-6 value (the interpreter's item 6).
    static void show(const char* value, int len);
    // A box with the text and one button "确定" that only closes it; nothing for an empty
    // text. A text of 64 KiB or more is cut at a character boundary.
    static void show(const char* text);
    static void closeMsgBox();

    // Makes the connection-lost and server-restart notices open boxes whose one button
    // "退出" returns to the start screen.
    static void installNetNotices();

    static Tlv_msgbox* curMsgbox;

    const eng::Rect& getFrame() const { return frame; }

private:
    void layout(const char* value, int len);
    void pressed(bool ok);
    void freeFields();

    char* okCaption = nullptr;
    int okScriptLen = 0;
    char* okScript = nullptr;
    char* cancelCaption = nullptr;
    int cancelScriptLen = 0;
    char* cancelScript = nullptr;
    uint16_t textLen = 0;
    char* text = nullptr;
    eng::Rect frame;
};
