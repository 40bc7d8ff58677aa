#pragma once
// The dialogue strip: how a non-player character talks to the player. A translucent band
// across the bottom of the screen with the speaker's head on the left and a rich text beside
// it. While it is up every touch, wherever it lands, runs its touch script one action step
// later. There is at most one; a second item for it rewrites it in place.
#include <cstdint>

#include "Common/CommonModalLayer.h"

class RichText;

class Tlv_msgboxBmp : public CommonModalLayer {
public:
    static constexpr int kBandHeight = 120;
    static constexpr int kHeadTag = 1001;

    Tlv_msgboxBmp();
    ~Tlv_msgboxBmp() override;

    // Updates the strip on stage, or opens one.
    static void show(const char* value, int len);
    static Tlv_msgboxBmp* getInstance() { return sInstance; }
    static void closeMsgBox();
    void close();

    void parsedata(const char* value, int len);
    void freedata();
    void layout();
    void updatedata(const char* value, int len);
    void touchCallback();

    bool commonTouchBegan(eng::Touch* touch) override;
    void onExit() override;

    RichText* getRichText() const { return richText; }

    static Tlv_msgboxBmp* sInstance;

private:
    void addHead();

    uint16_t headNameLen = 0;
    char* headName = nullptr;
    char* secondString = nullptr;
    int32_t touchScriptLen = 0;
    char* touchScript = nullptr;
    char* thirdString = nullptr;
    int32_t secondScriptLen = 0;
    char* secondScript = nullptr;
    char* text = nullptr;
    uint16_t textLen = 0;
    RichText* richText = nullptr;  // a child once laid out with a text
};
