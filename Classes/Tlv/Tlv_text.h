#pragma once
// The text window: a longer rich text (a quest description, a notice) in a framed panel of
// a size the server chooses, with up to two buttons whose scripts run while the window
// stays. Every item opens a new window; a script closes it by its window id.
//
// A text object filled by client code is a builder: its run() opens a new window from its
// item, as if the server had sent it.
#include <cstdint>

#include "Common/CommonModalLayer.h"
#include "Tlv/Tlv_common.h"
#include "eng/Geometry.h"

class Tlv_text : public Tlv_common, public CommonModalLayer {
public:
    Tlv_text();
    ~Tlv_text() override;

    // Item 7 type 1 from the fields, under the object's own tag (0 when it has none); null
    // (and length -1) when it would be 64 KiB or more.
    char* getTlvData() override;
    int getTlvDatalen() override;
    void run() override { runOwnItem(); }

    void onExit() override;

    // Value after the type byte.
    static void show(const char* value, int len);

    // Builders: each takes a tracked buffer from then on.
    void setWidth(int w) { width = w; }
    void setHeight(int h) { height = h; }
    void setTitle(char* s);
    void setOkCaption(char* s);
    void setCancelCaption(char* s);
    void setText(char* s);
    void setOkScript(char* s, int len);
    void setCancelScript(char* s, int len);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    const eng::Rect& getFrame() const { return frame; }

private:
    void layout(const char* value, int len);
    void pressed(bool ok);
    void freeFields();

    int32_t width = 0;
    int32_t height = 0;
    char* title = nullptr;
    char* okCaption = nullptr;
    int32_t okScriptLen = 0;
    char* okScript = nullptr;
    char* cancelCaption = nullptr;
    int32_t cancelScriptLen = 0;
    char* cancelScript = nullptr;
    char* text = nullptr;
    eng::Rect frame;
};
